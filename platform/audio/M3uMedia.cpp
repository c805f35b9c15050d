/*
 * Joins playlist entries into one stream by keeping a table of what each entry holds and a
 * reader's list of where each one starts. The constructor fills in the entries measured up front,
 * and the work from takeLengthWork() measures the rest through the same shared Plan, one atomic
 * word per entry. Reading and seeking place entries in order on a common timeline, using that word
 * where it is set and opening or measuring the file where it is not. An entry placed before it is
 * measured has a negative length, is always the last one placed, and must be settled before
 * another can follow.
 */
#include "M3uMedia.h"

#include "AudioFileOpener.h"
#include "FrameMath.h"
#include "MediaLength.h"
#include "ResampledSource.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// What an entry holds, in one word, so that a reader on another thread sees all of it or none:
// whether it is measured, which name plays, the file's rate and its length.
constexpr uint64_t kMeasuredBit = uint64_t {1} << 63;
constexpr uint64_t kSecondNameBit = uint64_t {1} << 62;
// The length fills bits 0 to 37 and the rate bits 38 to 61, right below the name bit at 62, so
// neither field can widen without moving the others.
constexpr int kRateShift = 38;
constexpr uint64_t kLengthMask = (uint64_t {1} << kRateShift) - 1;
constexpr uint64_t kRateMask = (uint64_t {1} << 24) - 1;
static_assert(kMaxSourceFrames <= static_cast<int64_t>(kLengthMask));
static_assert(kMaxSourceRate <= static_cast<int>(kRateMask));

// An entry with nothing playable still gets the measured bit, which keeps it distinct from 0, the
// mark of an entry not measured yet. A single bit holds the name index, so any index above 0 comes
// back as 1.
uint64_t pack(const M3uMedia::Found &found)
{
    if (found.length <= 0) {
        return kMeasuredBit;
    }
    return kMeasuredBit | (found.nameIndex > 0 ? kSecondNameBit : 0)
        | (static_cast<uint64_t>(found.sampleRate) & kRateMask) << kRateShift
        | (static_cast<uint64_t>(found.length) & kLengthMask);
}

// A word of 0 unpacks to length 0, just like an entry with nothing playable, so a caller that must
// tell the two apart has to test the word first.
M3uMedia::Found unpack(uint64_t word)
{
    return {static_cast<int>((word >> kRateShift) & kRateMask),
        static_cast<int64_t>(word & kLengthMask), (word & kSecondNameBit) != 0 ? 1 : 0};
}

} // namespace

// Held by shared_ptr from both the media and the length work, so the work can go on after the
// media is destroyed. Once that work is given out, both sides may store an entry's found word,
// while the names stay as the constructor left them.
struct M3uMedia::Plan
{
    struct Entry
    {
        Names names;
        std::atomic<uint64_t> found {0}; // 0 until measured
    };

    // An atomic can be neither copied nor moved, so the entries are created at their final number
    // and the vector can't grow later.
    explicit Plan(size_t entries)
        : entries(entries)
    { }

    // Frames of the chain's rate that what an entry holds becomes.
    int64_t placedLength(const Found &found) const
    {
        // At a chain rate of 48000, 1000 frames at 44100 become 1088. A single frame at 192000
        // rounds to 0, so a playable file can still take up no time. The test also keeps a rate of
        // 0 from being divided by.
        return found.length > 0 ? frame_math::mulDivRound(found.length, rate, found.sampleRate) : 0;
    }

    std::vector<Entry> entries;
    int rate = 0;
    std::shared_ptr<MediaLength> length;
    // Where the entries not measured at the start begin, and what was found before them.
    size_t firstUnmeasured = 0;
    size_t playableBefore = 0;
    int64_t lengthBefore = 0;
    int64_t firstEstimate = 0;
    Measured measured; // the measuring work's own once it runs
};

M3uMedia::M3uMedia(std::vector<Names> entries, const std::vector<Found> &found, int rate,
    int64_t laterEstimate, Measured measured)
    : m_plan(std::make_shared<Plan>(entries.size()))
    , m_rate(rate)
{
    Plan &plan = *m_plan;
    plan.rate = rate;
    plan.measured = std::move(measured);
    for (size_t i = 0; i < entries.size(); ++i) {
        plan.entries[i].names = std::move(entries[i]);
    }
    for (size_t i = 0; i < found.size() && i < plan.entries.size(); ++i) {
        // Past the cap nothing more plays.
        const Found entry = plan.playableBefore < kMaxEntriesPlayed ? found[i] : Found {};
        // Relaxed order is enough here, as no other thread can hold the plan before the
        // constructor ends.
        plan.entries[i].found.store(pack(entry), std::memory_order_relaxed);
        plan.playableBefore += entry.length > 0 ? 1 : 0;
        plan.lengthBefore += plan.placedLength(entry);
        plan.firstUnmeasured = i + 1;
    }
    // With the cap reached, the remaining entries are marked as holding nothing, which makes the
    // length exact and leaves no measuring work to hand out.
    if (plan.playableBefore >= kMaxEntriesPlayed) {
        for (size_t i = plan.firstUnmeasured; i < plan.entries.size(); ++i) {
            plan.entries[i].found.store(kMeasuredBit, std::memory_order_relaxed);
        }
        plan.firstUnmeasured = plan.entries.size();
    }
    const bool complete = plan.firstUnmeasured == plan.entries.size();
    plan.firstEstimate = plan.lengthBefore + (complete ? 0 : std::max<int64_t>(laterEstimate, 1));
    plan.length = complete ? MediaLength::exact(plan.lengthBefore)
                           : MediaLength::estimated(plan.firstEstimate);
}

M3uMedia::~M3uMedia() = default;

int64_t M3uMedia::length() const
{
    return m_plan->length->frames();
}

bool M3uMedia::lengthIsExact() const
{
    return m_plan->length->isExact();
}

std::shared_ptr<MediaLength> M3uMedia::sharedLength() const
{
    return m_plan->length;
}

// Entries not measured yet count as length 0 here, as do those whose length rounds to 0 at the
// chain's rate.
size_t M3uMedia::entryCount() const
{
    return static_cast<size_t>(std::count_if(
        m_plan->entries.begin(), m_plan->entries.end(), [this](const Plan::Entry &entry) {
            return m_plan->placedLength(unpack(entry.found.load(std::memory_order_acquire))) > 0;
        }));
}

M3uMedia::Found M3uMedia::measure(
    const Names &names, Measured *measured, const std::atomic<bool> *cancel)
{
    for (size_t i = 0; i < names.size(); ++i) {
        Found found;
        const auto known = measured ? measured->constFind(names[i]) : Measured::const_iterator();
        if (measured && known != measured->constEnd()) {
            found = *known;
        } else {
            if (auto decoder = openAudioFile(names[i], nullptr, cancel)) {
                found = {decoder->sampleRate(), decoder->length(), 0};
            }
            // Tested before the result is kept, because a cancelled count may be incomplete and
            // must not be remembered as the file's length. A file that merely fails to open is
            // remembered, as length 0.
            if (cancel && cancel->load(std::memory_order_acquire)) {
                return {};
            }
            if (measured) {
                measured->insert(names[i], found);
            }
        }
        if (found.length > 0) {
            // Set on the copy only, since the same file may be the first name of one entry and the
            // second of another.
            found.nameIndex = static_cast<int>(i);
            return found;
        }
    }
    return {};
}

std::function<void()> M3uMedia::takeLengthWork()
{
    // The work is handed out once at most; later calls, and calls on a media of exact length, get
    // an empty function.
    if (m_workGiven || m_plan->length->isExact()) {
        return {};
    }
    m_workGiven = true;
    // In the order of play, so each entry is measured long before playback can reach it.
    return [plan = m_plan] {
        const std::atomic<bool> &cancel = plan->length->cancelFlag();
        size_t playable = plan->playableBefore;
        int64_t total = plan->lengthBefore;
        for (size_t i = plan->firstUnmeasured; i < plan->entries.size(); ++i) {
            Plan::Entry &entry = plan->entries[i];
            uint64_t word = entry.found.load(std::memory_order_acquire);
            // The reader may have measured this entry first, and then its result is used as it
            // stands.
            if (word == 0) {
                const Found found = playable < kMaxEntriesPlayed
                    ? measure(entry.names, &plan->measured, &cancel)
                    : Found {};
                // Leaving here keeps the entry unmeasured and the length an estimate.
                if (cancel.load(std::memory_order_acquire)) {
                    return;
                }
                word = pack(found);
                entry.found.store(word, std::memory_order_release);
            }
            const Found found = unpack(word);
            playable += found.length > 0 ? 1 : 0;
            // With 1000 frames measured at the start and 5000 estimated for the rest, the first
            // figure is 6000. Three later entries of 2000 bring the total to 3000, 5000 and 7000,
            // so only the third raises it.
            total += plan->placedLength(found);
            // Until the entries measured make more, the first figure stands.
            plan->length->estimate(std::max(total, plan->firstEstimate));
        }
        plan->length->settle(total);
    };
}

bool M3uMedia::placeNext(bool mayOpen)
{
    // The next entry starts at m_placedEnd, which is right only when the last entry placed has a
    // length.
    settleLast(true);
    Plan &plan = *m_plan;
    while (m_entriesSeen < plan.entries.size() && m_playable < kMaxEntriesPlayed) {
        const size_t index = m_entriesSeen++;
        Plan::Entry &entry = plan.entries[index];
        uint64_t word = entry.found.load(std::memory_order_acquire);
        if (word == 0 && mayOpen) {
            // The measuring work has not got here yet: the entry plays as its file goes.
            for (size_t i = 0; i < entry.names.size(); ++i) {
                qint64 noScan = 0;
                if (auto decoder = openAudioFile(entry.names[i], &noScan)) {
                    m_source = std::make_unique<ResampledSource>(std::move(decoder), m_rate);
                    if (m_source->seek(0, kMaxSourceFrames)) {
                        ++m_playable;
                        // The length of -1 marks the entry as open-ended, and m_placedEnd stays at
                        // its start until it is settled.
                        m_placed.push_back({index, static_cast<int>(i), m_placedEnd, -1});
                        m_opened = true;
                        return true;
                    }
                    m_source.reset();
                }
            }
        }
        if (word == 0) {
            word = pack(measure(entry.names, nullptr));
            entry.found.store(word, std::memory_order_release);
        }
        const Found found = unpack(word);
        if (found.length <= 0) {
            continue;
        }
        // Counted even if its length rounds to 0 below, as the constructor and the length work
        // count it, so the cap falls on the same entry for all three.
        ++m_playable;
        const int64_t length = plan.placedLength(found);
        if (length > 0) {
            m_placed.push_back({index, found.nameIndex, m_placedEnd, length});
            m_placedEnd += length;
            return true;
        }
    }
    return false;
}

void M3uMedia::settleLast(bool now)
{
    if (m_placed.empty() || m_placed.back().length >= 0) {
        return;
    }
    Placed &placed = m_placed.back();
    Plan::Entry &entry = m_plan->entries[placed.entry];
    uint64_t word = entry.found.load(std::memory_order_acquire);
    if (word == 0 && now) {
        word = pack(measure(entry.names, nullptr));
        entry.found.store(word, std::memory_order_release);
    }
    if (word == 0) {
        return;
    }
    // What is played already stays played, whatever the count says.
    const int64_t played = std::max<int64_t>(m_position - placed.start, 0);
    // If 500 frames have been played and the count says 480, the entry becomes 500 long, so the
    // position never lies past its end.
    placed.length = std::max(m_plan->placedLength(unpack(word)), played);
    m_placedEnd = placed.start + placed.length;
    if (placed.length == 0) {
        // A playable file whose length rounds to 0 keeps its place in the count, as it does in
        // placeNext().
        m_playable -= unpack(word).length > 0 ? 0 : 1;
        m_placed.pop_back();
        m_opened = false;
        m_source.reset();
    }
}

void M3uMedia::openEntry()
{
    // Set even if opening fails below, so that read() fills the entry with silence instead of
    // trying the file again on each call.
    m_opened = true;
    m_source.reset();
    if (m_index >= m_placed.size()) {
        return;
    }
    const Placed &placed = m_placed[m_index];
    const int64_t offset = m_position - placed.start;
    const QByteArray &name
        = m_plan->entries[placed.entry].names[static_cast<size_t>(placed.nameIndex)];
    // Measured already: opening it again never counts its frames.
    qint64 noScan = 0;
    if (auto decoder = openAudioFile(name, &noScan)) {
        const int fileRate = decoder->sampleRate();
        m_source = std::make_unique<ResampledSource>(std::move(decoder), m_rate);
        // The reader's place and the entry's end are turned back into the file's own frames: at a
        // chain rate of 48000, offset 96000 in a 44100 file is frame 88200.
        const int64_t from = frame_math::mulDiv(offset, fileRate, m_rate);
        const int64_t to = frame_math::mulDivRound(placed.length, fileRate, m_rate);
        if (!m_source->seek(from, to)) {
            m_source.reset();
        }
    }
}

int M3uMedia::read(float *stereo, int frames)
{
    int delivered = 0;
    while (delivered < frames) {
        if (m_index >= m_placed.size() && !placeNext(true)) {
            break;
        }
        if (!m_opened) {
            openEntry();
        }
        // The measuring work may have reached the last entry since the previous pass, and its
        // length then limits this read.
        if (m_index + 1 == m_placed.size()) {
            settleLast(false);
            if (m_index >= m_placed.size()) {
                continue; // measured as nothing to play
            }
        }
        Placed &placed = m_placed[m_index];
        const bool open = placed.length < 0;
        const int64_t left = open ? frames - delivered : placed.start + placed.length - m_position;
        const int want = static_cast<int>(std::min<int64_t>(left, frames - delivered));
        float *out = stereo + 2 * delivered;
        const int got = m_source ? m_source->read(out, want) : 0;
        if (got < want && open) {
            delivered += got;
            m_position += got;
            // Measured meanwhile: it ends where it was counted, as any measured entry.
            settleLast(false);
            // The entry has now been dropped or given a length. If that length is already played,
            // the next entry follows; if some is left, the next pass fills it with silence.
            if (m_index >= m_placed.size() || m_placed[m_index].length >= 0) {
                if (m_index < m_placed.size()
                    && m_position == m_placed[m_index].start + m_placed[m_index].length) {
                    ++m_index;
                    m_opened = false;
                }
                continue;
            }
            // Not measured yet, so where its file ends is where the entry ends.
            placed.length = m_position - placed.start;
            m_placedEnd = m_position;
            // A file that gave no frames leaves the list and frees its place under the cap.
            // m_index then equals the list's size, so the next pass places another entry.
            if (placed.length == 0) {
                --m_playable;
                m_placed.pop_back();
            } else {
                ++m_index;
            }
            m_opened = false;
            m_source.reset();
            continue;
        }
        if (got < want) {
            // The file gave less than it measured: keep the chain's timing with silence.
            std::memset(out + 2 * got, 0, static_cast<size_t>(want - got) * 2 * sizeof(float));
            // Without a source, later reads of this entry go straight to silence.
            m_source.reset();
        }
        delivered += want;
        m_position += want;
        if (!open && m_position == placed.start + placed.length) {
            ++m_index;
            m_opened = false;
        }
    }
    return delivered;
}

bool M3uMedia::seek(int64_t frame)
{
    if (frame < 0) {
        return false;
    }
    // An entry placed before it was measured is placed again when reading gets back to it; only
    // a seek into or past it needs its length now.
    if (!m_placed.empty() && m_placed.back().length < 0) {
        if (frame <= m_placed.back().start) {
            // Stepping m_entriesSeen back lets placeNext() take this entry again. m_placedEnd
            // needs no change, since an entry without a length never moved it.
            m_entriesSeen = m_placed.back().entry;
            --m_playable;
            m_placed.pop_back();
        } else {
            settleLast(true);
        }
    }
    // A frame where the entries placed end is the start of whatever comes next, which reading
    // places when it gets there.
    while (m_placedEnd < frame && placeNext(false)) { }
    // The playlist ends before the frame asked for; the position stays where it was.
    if (frame > m_placedEnd) {
        return false;
    }
    m_position = frame;
    const auto after = std::upper_bound(m_placed.begin(), m_placed.end(), frame,
        [](int64_t value, const Placed &placed) { return value < placed.start; });
    // With entries starting at 0, 1000 and 2500 and ending at 4000, frame 1000 gives index 1 and
    // frame 4000 gives 3, one past the last. Testing for the end first also covers an empty list,
    // where subtracting 1 would wrap around.
    m_index = frame == m_placedEnd ? m_placed.size()
                                   : static_cast<size_t>(after - m_placed.begin()) - 1;
    // The file is opened by the next read(), so several seeks in a row open none of the files they
    // pass over that are already measured.
    m_opened = false;
    m_source.reset();
    return true;
}
