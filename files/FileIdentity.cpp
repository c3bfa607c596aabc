#include "files/FileIdentity.h"

namespace fs = std::filesystem;

namespace {

// A link whose target does not exist yet still says where the file will be.
fs::path FollowLinks(fs::path file)
{
    std::error_code error;
    for (int hops = 0; hops < 40 && fs::is_symlink(file, error); ++hops) {
        const fs::path target = fs::read_symlink(file, error);
        if (error) break;
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return file;
}

}  // namespace

FilePlace PlaceOf(const fs::path& file)
{
    fs::path existing = FollowLinks(file), rest;
    // Links that lead back into themselves could go on for ever.
    for (int step = 0; step < 256; ++step) {
        if (const auto identity = IdentityOf(existing.empty() ? fs::path(".") : existing))
            return {*identity, rest.lexically_normal().native()};
        if (existing.empty() || existing == existing.root_path()) break;
        if (const fs::path name = existing.filename(); !name.empty()) rest = rest.empty() ? name : name / rest;
        existing = FollowLinks(existing.parent_path());
    }
    // Nothing on the path exists: the name is all there is to go by.
    return {{}, (existing / rest).lexically_normal().native()};
}
