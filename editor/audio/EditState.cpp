#include "editor/audio/EditState.h"

#include <algorithm>

namespace quen::audio {

void CEditState::Clear()
{
    // Pieces first: they point at the instances and sources released below.
    pieces.clear();
    labels.clear();
    effects.clear();
    sources.clear();
}

void CEditState::AddSource(const std::shared_ptr<CMediaStream>& source)
{
    if (source && SourceIndex(source.get()) < 0)
        sources.push_back(source);
}

void CEditState::AddEffect(const std::shared_ptr<CEffectInstance>& effect)
{
    if (!effect || EffectIndex(effect.get()) >= 0)
        return;
    effects.push_back(effect);
    CEffectInstanceList::Instance().Add(effect);
}

void CEditState::TakeOver(const CEditState& other)
{
    if (&other == this)
        return;
    for (const auto& source : other.sources)
        AddSource(source);
    for (const auto& effect : other.effects)
        AddEffect(effect);
}

std::int32_t CEditState::SourceIndex(const CMediaStream* source) const
{
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i].get() == source)
            return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t CEditState::EffectIndex(const CEffectInstance* effect) const
{
    for (std::size_t i = 0; i < effects.size(); ++i)
        if (effects[i].get() == effect)
            return static_cast<std::int32_t>(i);
    return -1;
}

std::int64_t CEditState::Length() const
{
    std::int64_t sum = 0;
    for (const CPiece& piece : pieces)
        sum += piece.OutputLength();
    return sum;
}

CEditState::Located CEditState::FindPiece(std::int64_t position) const
{
    Located at;
    for (; at.index < pieces.size(); ++at.index) {
        const std::int64_t length = pieces[at.index].OutputLength();
        if (at.docStart + length > position)
            break;
        at.docStart += length;
    }
    return at;
}

void CEditState::CopyRange(FrameRange range, CEditState& destination) const
{
    if (&destination == this)
        return;
    destination.Clear();
    destination.TakeOver(*this);
    destination.format = format;
    const std::int64_t a = std::max<std::int64_t>(range.start, 0);
    const std::int64_t b = range.end;
    if (b <= a)
        return;
    std::int64_t sum = 0;
    for (const CPiece& piece : pieces) {
        if (sum >= b)
            break;
        const double ratio = piece.Ratio();
        const FrameRange out = piece.OutputRange(ratio);
        const std::int64_t length = static_cast<std::int64_t>(out.end) - out.start;
        const std::int64_t end = sum + length;
        if (end > a) {
            const std::int64_t offset = out.start - sum;
            CPiece copy = piece;
            if (a > sum)
                copy = copy.RightPart(a + offset, ratio);
            if (b < end) {
                copy = copy.LeftPart(b + offset, ratio);
            } else if (b == end || &piece == &pieces.back()) {
                // The last copy: its tail would blend into whatever follows where it is pasted.
                copy.range.end -= copy.tailTrim;
                copy.tailTrim = 0;
            }
            destination.pieces.push_back(std::move(copy));
        }
        sum = end;
    }
    for (const CLabel& label : labels)
        if (label.position > a && label.position < b) {
            CLabel copy = label;
            copy.position = static_cast<FramePos>(label.position - a);
            destination.labels.push_back(std::move(copy));
        }
}

void CEditState::DeleteRange(FrameRange range, bool markSplice)
{
    const std::int64_t a = std::max<std::int64_t>(range.start, 0);
    const std::int64_t b = range.end;
    if (b <= a)
        return;
    const Located first = FindPiece(a);
    if (first.index >= pieces.size())
        return;

    CPieceList kept;
    {
        const CPiece& piece = pieces[first.index];
        const double ratio = piece.Ratio();
        const std::int64_t offset = piece.OutputRange(ratio).start - first.docStart;
        if (a > first.docStart)
            kept.push_back(piece.LeftPart(a + offset, ratio));
    }
    // The last piece the range reaches into, and what is left of it behind the range.
    std::size_t last = first.index;
    std::int64_t sum = first.docStart;
    for (; last < pieces.size(); ++last) {
        const CPiece& piece = pieces[last];
        const double ratio = piece.Ratio();
        const FrameRange out = piece.OutputRange(ratio);
        const std::int64_t end = sum + (static_cast<std::int64_t>(out.end) - out.start);
        if (end >= b) {
            if (b < end) {
                CPiece right = piece.RightPart(b + (out.start - sum), ratio);
                right.flagA = markSplice;
                kept.push_back(std::move(right));
            }
            break;
        }
        sum = end;
    }
    const auto from = pieces.begin() + static_cast<std::ptrdiff_t>(first.index);
    const auto to = last < pieces.size() ? pieces.begin() + static_cast<std::ptrdiff_t>(last) + 1 : pieces.end();
    const auto at = pieces.erase(from, to);
    pieces.insert(at, std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    // Dividers inside the cut go with it; those behind it move up.
    std::erase_if(labels, [&](const CLabel& label) { return label.position > a && label.position < b; });
    for (CLabel& label : labels)
        if (label.position >= b)
            label.position = static_cast<FramePos>(label.position - (b - a));
    NormaliseLabels();
}

void CEditState::InsertAt(const CEditState& other, FramePos position, bool markInserted)
{
    if (&other == this || other.pieces.empty())
        return;
    const std::int64_t lengthBefore = Length();
    TakeOver(other);
    CPieceList copies = other.pieces;
    if (markInserted)
        for (CPiece& copy : copies) {
            copy.flagB = true;
            copy.flagA = false;
        }
    const Located at = FindPiece(std::max<FramePos>(position, 0));
    std::size_t insertAt = at.index;
    if (at.index < pieces.size() && position > at.docStart) {
        CPiece& piece = pieces[at.index];
        const double ratio = piece.Ratio();
        const std::int64_t x = position + (piece.OutputRange(ratio).start - at.docStart);
        copies.push_back(piece.RightPart(x, ratio));
        piece = piece.LeftPart(x, ratio);
        insertAt = at.index + 1;
    }
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(insertAt), std::make_move_iterator(copies.begin()),
        std::make_move_iterator(copies.end()));
    // Dividers behind the insertion move on; the inserted audio brings its own.
    const std::int64_t inserted = other.Length();
    const FramePos where = std::max<FramePos>(position, 0);
    for (CLabel& label : labels)
        if (label.position > where)
            label.position = static_cast<FramePos>(label.position + inserted);
    for (const CLabel& label : other.labels) {
        CLabel copy = label;
        copy.position = static_cast<FramePos>(std::min<std::int64_t>(where, lengthBefore) + label.position);
        labels.push_back(std::move(copy));
    }
    NormaliseLabels();
}

bool CEditState::InsertLabel(FramePos position)
{
    // A divider at the very start is the first track's start: audio before the first
    // divider is no track of its own when tracks are saved.
    if (position < 0 || position >= Length())
        return false;
    for (const CLabel& label : labels)
        if (label.position == position)
            return false;
    CLabel label;
    label.position = position;
    labels.push_back(std::move(label));
    NormaliseLabels();
    return true;
}

void CEditState::NormaliseLabels()
{
    const std::int64_t length = Length();
    std::erase_if(labels, [&](const CLabel& label) { return label.position < 0 || label.position >= length; });
    std::stable_sort(labels.begin(), labels.end(), [](const CLabel& x, const CLabel& y) { return x.position < y.position; });
    labels.erase(std::unique(labels.begin(), labels.end(), [](const CLabel& x, const CLabel& y) { return x.position == y.position; }),
        labels.end());
}

void CEditState::ApplyEffect(FrameRange range, const std::shared_ptr<CEffectInstance>& effect)
{
    if (!effect)
        return;
    effect->SetSectionLength(std::max<FramePos>(range.Length(), 0));
    AddEffect(effect);
    const std::int64_t a = std::max<std::int64_t>(range.start, 0);
    const std::int64_t b = range.end;
    if (b <= a)
        return;
    Located at = FindPiece(a);
    std::size_t i = at.index;
    std::int64_t sum = at.docStart;
    while (i < pieces.size() && sum < b) {
        double ratio = pieces[i].Ratio();
        FrameRange out = pieces[i].OutputRange(ratio);
        std::int64_t end = sum + (static_cast<std::int64_t>(out.end) - out.start);
        if (end == sum) { // an empty piece shows nothing of the section
            ++i;
            continue;
        }
        if (sum < a) {
            // The part before the range becomes a piece of its own in front.
            const std::int64_t x = a + (out.start - sum);
            CPiece left = pieces[i].LeftPart(x, ratio);
            pieces[i] = pieces[i].RightPart(x, ratio);
            pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i), std::move(left));
            ++i;
            out = pieces[i].OutputRange(ratio);
            sum = a;
            end = sum + (static_cast<std::int64_t>(out.end) - out.start);
        }
        if (end > b) {
            const std::int64_t x = b + (out.start - sum);
            CPiece right = pieces[i].RightPart(x, ratio);
            pieces[i] = pieces[i].LeftPart(x, ratio);
            pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(right));
            end = b;
        }
        pieces[i].chain.push_back(effect.get());
        sum = end;
        ++i;
    }
}

FramePos CEditState::SetCrossFade(std::size_t index, FramePos frames)
{
    if (index + 1 >= pieces.size())
        return -1;
    CPiece& piece = pieces[index];
    const FramePos effectiveEnd = piece.range.end - piece.tailTrim;
    const std::int64_t room = piece.source ? static_cast<std::int64_t>(piece.source->GetLength()) - effectiveEnd : 0;
    const auto trim = static_cast<FramePos>(std::clamp<std::int64_t>(frames, 0, std::max<std::int64_t>(room, 0)));
    piece.tailTrim = trim;
    piece.range.end = effectiveEnd + trim;
    return trim;
}

bool CEditState::MoveSplice(std::size_t index, std::int64_t delta)
{
    if (index + 1 >= pieces.size())
        return false;
    CPiece& left = pieces[index];
    CPiece& right = pieces[index + 1];
    const double leftRatio = left.Ratio();
    const double rightRatio = right.Ratio();
    const FrameRange leftOut = left.OutputRange(leftRatio);
    const FrameRange rightOut = right.OutputRange(rightRatio);
    const std::int64_t leftEnd = static_cast<std::int64_t>(leftOut.end) + delta;
    const std::int64_t rightStart = static_cast<std::int64_t>(rightOut.start) + delta;
    if (leftEnd < leftOut.start || rightStart > rightOut.end || rightStart < 0)
        return false;
    CPiece newLeft = left;
    newLeft.SetOutputEnd(leftEnd, leftRatio);
    CPiece newRight = right;
    newRight.SetOutputStart(rightStart, rightRatio);
    const std::int64_t leftLength = left.source ? left.source->GetLength() : 0;
    if (newLeft.range.end > leftLength || newLeft.range.end < newLeft.range.start || newRight.range.start < 0
        || newRight.range.start > newRight.range.end - newRight.tailTrim)
        return false;
    left = std::move(newLeft);
    right = std::move(newRight);
    return true;
}

} // namespace quen::audio
