/*
 * Hands out 64-byte aligned pixel blocks and keeps up to four large freed ones for reuse. Each
 * block's deleter carries its pixel count, which decides whether the cache takes it back and which
 * later request can have it. A mutex guards the cache's slots.
 */
#include "engine/pixels/PixelMemory.h"

#include "base/Errors.h"
#include "base/Sizes.h"

#include <array>
#include <mutex>
#include <new>

namespace pixel_memory {
namespace {

constexpr std::align_val_t block_alignment{64};
// Small blocks come cheaply from the allocator; only large ones are worth keeping.
constexpr std::size_t smallest_kept_bytes = 1u << 20;

// Null data marks a free slot.
struct KeptBlock {
    TColor32* data = nullptr;
    std::size_t count = 0;
};

class Cache {
public:
    ~Cache() { trim(); }

    TColor32* take(std::size_t count)
    {
        std::lock_guard lock(mutex_);
        for (auto& kept : blocks_) {
            if (kept.data && kept.count == count) {
                TColor32* data = kept.data;
                kept = {};
                return data;
            }
        }
        // A miss means the size changed: what is kept would only add to the peak.
        release_all();
        return nullptr;
    }

    // True passes ownership to the cache; on false, with every slot full, the caller still has to
    // free the block.
    bool keep(TColor32* data, std::size_t count)
    {
        std::lock_guard lock(mutex_);
        for (auto& kept : blocks_) {
            if (!kept.data) {
                kept = {data, count};
                return true;
            }
        }
        return false;
    }

    void trim()
    {
        std::lock_guard lock(mutex_);
        release_all();
    }

private:
    // The caller must hold mutex_. It is not recursive, so take calls this rather than trim.
    void release_all()
    {
        for (auto& kept : blocks_) {
            if (kept.data) ::operator delete[](kept.data, block_alignment);
            kept = {};
        }
    }

    std::mutex mutex_;
    std::array<KeptBlock, 4> blocks_{};
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

bool worth_keeping(std::size_t count)
{
    // The limit is 262144 pixels of four bytes, so a 512 x 512 image just qualifies.
    return count >= smallest_kept_bytes / sizeof(TColor32);
}

}  // namespace

void Release::operator()(TColor32* block) const noexcept
{
    if (!block) return;
    if (worth_keeping(count) && cache().keep(block, count)) return;
    ::operator delete[](block, block_alignment);
}

Block acquire(std::size_t count)
{
    if (count == 0) return Block(nullptr, Release{0});
    if (worth_keeping(count)) {
        // Only an exact count matches, so the deleter's count stays true for a reused block.
        if (TColor32* kept = cache().take(count)) return Block(kept, Release{count});
    }
    const std::size_t bytes = sizes::product(count, sizeof(TColor32));
    void* data = ::operator new[](bytes, block_alignment, std::nothrow);
    if (!data) {
        // Blocks kept for other sizes may be what stands in the way.
        trim();
        data = ::operator new[](bytes, block_alignment, std::nothrow);
    }
    if (!data) throw EOutOfMemory("Out of memory");
    return Block(static_cast<TColor32*>(data), Release{count});
}

void trim() noexcept
{
    cache().trim();
}

}  // namespace pixel_memory
