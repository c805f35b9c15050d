#include "M3uMedia.h"

#include "AudioFileOpener.h"
#include "FrameMath.h"
#include "ResampledSource.h"

#include <algorithm>
#include <cstring>

M3uMedia::M3uMedia(std::vector<Entry> entries, int rate)
    : m_rate(rate)
{
    m_entries.reserve(entries.size());
    for (Entry &entry : entries) {
        const int64_t length = frame_math::mulDivRound(entry.length, rate, entry.sampleRate);
        if (length > 0) {
            m_entries.push_back({std::move(entry), m_length, length});
            m_length += length;
        }
    }
}

M3uMedia::~M3uMedia() = default;

void M3uMedia::openEntry()
{
    m_opened = true;
    m_source.reset();
    if (m_index >= m_entries.size()) {
        return;
    }
    const Placed &placed = m_entries[m_index];
    const int64_t offset = m_position - placed.start;
    if (auto decoder = openAudioFile(placed.entry.name)) {
        const int fileRate = decoder->sampleRate();
        m_source = std::make_unique<ResampledSource>(std::move(decoder), m_rate);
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
    while (delivered < frames && m_index < m_entries.size()) {
        if (!m_opened) {
            openEntry();
        }
        const Placed &placed = m_entries[m_index];
        const int64_t left = placed.start + placed.length - m_position;
        const int want = static_cast<int>(std::min<int64_t>(left, frames - delivered));
        float *out = stereo + 2 * delivered;
        const int got = m_source ? m_source->read(out, want) : 0;
        if (got < want) {
            // The file gave less than it measured: keep the chain's timing with silence.
            std::memset(out + 2 * got, 0, static_cast<size_t>(want - got) * 2 * sizeof(float));
            m_source.reset();
        }
        delivered += want;
        m_position += want;
        if (m_position == placed.start + placed.length) {
            ++m_index;
            m_opened = false;
        }
    }
    return delivered;
}

bool M3uMedia::seek(int64_t frame)
{
    if (frame < 0 || frame > m_length) {
        return false;
    }
    m_position = frame;
    const auto after = std::upper_bound(m_entries.begin(), m_entries.end(), frame,
        [](int64_t value, const Placed &placed) { return value < placed.start; });
    m_index
        = frame == m_length ? m_entries.size() : static_cast<size_t>(after - m_entries.begin()) - 1;
    m_opened = false;
    m_source.reset();
    return true;
}
