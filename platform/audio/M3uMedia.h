#pragma once

#include "AudioLibrary.h"
#include "Decoder.h"

#include <QByteArray>
#include <QHash>
#include <memory>
#include <vector>

class ResampledSource;

// The playable entries of a playlist, back to back, as one media. Each entry's file is opened
// only when playback reaches it, so a long playlist holds one file open at a time. An entry
// delivers exactly its measured length: if its file has changed or cannot be read any more, the
// rest of its time is silence.
//
// Entries are measured when the playlist is opened, as many as cost little; the rest are
// measured in order by the work takeLengthWork() gives, well ahead of playback, and the length
// grows to their sum. Playback that reaches an entry not measured yet never waits for it: the
// entry plays until its measured length comes in or its file ends. Only a seek past such an entry
// measures it there and then.
class M3uMedia : public Decoder
{
public:
    // The names a line of the playlist may stand for, tried in order.
    using Names = std::vector<QByteArray>;
    // What an entry holds: nothing playable when its length is 0.
    struct Found
    {
        int sampleRate = 0; // the file's own rate
        int64_t length = 0; // in frames of the file's own rate
        int nameIndex = 0; // which of its names plays
    };
    // Measured files by name.
    using Measured = QHash<QByteArray, Found>;

    // At most this many playable entries become part of the media.
    static constexpr size_t kMaxEntriesPlayed = 1000;

    // `found` holds what the first entries were found to hold; the others are measured later,
    // and `laterEstimate` frames are a first figure for them. All entries are converted to `rate`
    // where theirs differs. `measured` spares measuring a file twice.
    M3uMedia(std::vector<Names> entries, const std::vector<Found> &found, int rate,
        int64_t laterEstimate, Measured measured);
    ~M3uMedia() override;

    M3uMedia(const M3uMedia &) = delete;
    M3uMedia &operator=(const M3uMedia &) = delete;

    int sampleRate() const override { return m_rate; }
    int64_t length() const override;
    bool lengthIsExact() const override;
    std::shared_ptr<MediaLength> sharedLength() const override;
    std::function<void()> takeLengthWork() override;
    int read(float *stereo, int frames) override;
    bool seek(int64_t frame) override;

    // What the file under one of `names` holds, counted exactly; `measured` is looked in first
    // and keeps what is found. Gives up once `cancel` turns true.
    static Found measure(
        const Names &names, Measured *measured, const std::atomic<bool> *cancel = nullptr);

    // The entries that play, of those measured so far.
    size_t entryCount() const;

private:
    struct Plan;
    struct Placed
    {
        size_t entry = 0;
        int nameIndex = 0;
        int64_t start = 0; // in frames of the chain's rate
        int64_t length = 0; // below 0 while not measured yet
    };

    // Places the next playable entry after those placed; false when none is left. With
    // `mayOpen`, an entry not measured yet is opened and placed without a length, and the source
    // is left open on it.
    bool placeNext(bool mayOpen);
    // Gives the last entry placed a length once it is measured, or, with `now`, by measuring it.
    void settleLast(bool now);
    void openEntry();

    std::shared_ptr<Plan> m_plan;
    int m_rate;
    bool m_workGiven = false;

    // Used only by whoever reads the media.
    std::vector<Placed> m_placed;
    size_t m_entriesSeen = 0;
    size_t m_playable = 0;
    int64_t m_placedEnd = 0;
    size_t m_index = 0;
    int64_t m_position = 0;
    bool m_opened = false;
    std::unique_ptr<ResampledSource> m_source;
};
