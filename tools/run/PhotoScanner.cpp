/*
 * Hands each call to one of two scanners, chosen once at construction and never changed after.
 */
#include "tools/run/PhotoScanner.h"

PhotoScanner::PhotoScanner(const RangeSelection& selection, std::shared_ptr<const ShownSelection> shown)
    : shared_(std::move(shown))
{
    // The member is tested, as `shown` has been moved from. Where it is set, `selection` is not
    // used.
    if (shared_)
        shown_.emplace(*shared_);
    else
        plain_.emplace(selection);
}

void PhotoScanner::Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights)
{
    if (plain_) return plain_->Weights(stored, count, weights);
    shown_->Weights(stored, count, weights);
}

void PhotoScanner::Scan(const TColor32* stored, std::size_t count, TColor32* mask, TColor32* picture)
{
    if (plain_) return plain_->Scan(stored, count, mask, picture);
    shown_->Scan(stored, count, mask, picture);
}

PixelVerdict PhotoScanner::Explain(TColor32 stored)
{
    // One of the two optionals is always filled, so no third case arises.
    return plain_ ? plain_->Explain(stored) : shown_->Explain(stored);
}
