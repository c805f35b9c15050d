#pragma once

#include "AudioLibrary.h"
#include "Decoder.h"

#include <QByteArray>
#include <memory>
#include <vector>

class ResampledSource;

// The playable entries of a playlist, back to back, as one media. Lengths were measured when the
// playlist was opened; each entry's file is opened again only when playback reaches it, so a long
// playlist holds one file open at a time. An entry delivers exactly its measured length: if its
// file has changed or cannot be read any more, the rest of its time is silence.
class M3uMedia : public Decoder
{
public:
    struct Entry
    {
        QByteArray name; // the file's, as the system names it
        int sampleRate = 0; // the file's own rate
        int64_t length = 0; // in frames of the file's own rate
    };

    // All entries are converted to `rate` where theirs differs.
    M3uMedia(std::vector<Entry> entries, int rate);
    ~M3uMedia() override;

    M3uMedia(const M3uMedia &) = delete;
    M3uMedia &operator=(const M3uMedia &) = delete;

    int sampleRate() const override { return m_rate; }
    int64_t length() const override { return m_length; }
    int read(float *stereo, int frames) override;
    bool seek(int64_t frame) override;

    size_t entryCount() const { return m_entries.size(); }

private:
    struct Placed
    {
        Entry entry;
        int64_t start = 0; // in frames of the chain's rate
        int64_t length = 0;
    };

    void openEntry();

    std::vector<Placed> m_entries;
    int m_rate;
    int64_t m_length = 0;
    size_t m_index = 0;
    int64_t m_position = 0;
    bool m_opened = false;
    std::unique_ptr<ResampledSource> m_source;
};
