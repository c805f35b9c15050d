#pragma once

#include "../Deck.h"
#include "AudioLibrary.h"
#include "LevelRamps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

// A deck's Volume on its way from the deck to the sound it makes, and the one rule for how the
// sound gets there: while the deck plays, a new level glides there over a second from wherever the
// level is; while it is stopped, the level applies at once.
//
// Threads: the deck puts levels on the GUI thread, the only writer; the sound output takes them on
// the audio thread, the only reader. All they share is one lock-free 64-bit word: the latest level,
// the latest level put while the deck was stopped, and a count of those. The count makes a level
// put while stopped apply at once even when a later one (the deck has started since) follows before
// the output has looked. What the reader has taken last is kept by the reader, with the rest of
// the mix state that is saved and put back, not here.
class DeckVolumeHandoff
{
public:
    // How the deck stands when a level is put, as the GUI thread sees it.
    enum class DeckIs { Stopped, Playing };

    // What the word carries; levels within the deck's range.
    struct Word
    {
        int latest = kInitialDeckVolume;
        int atOnce = kInitialDeckVolume;
        uint16_t atOnceCount = 0;
    };

    explicit DeckVolumeHandoff(int level)
        : m_word(pack({clamp(level), clamp(level), 0}))
    { }

    // The level a deck takes for `level`: held to the deck's range.
    static constexpr int clamp(int level)
    {
        return std::clamp(level, kMinDeckVolume, kMaxDeckVolume);
    }
    // A level in hundredths of a decibel as a gain: 10^(level / 2000).
    static double gainFor(int level) { return std::pow(10.0, clamp(level) / 2000.0); }

    static constexpr uint64_t pack(Word word)
    {
        return (static_cast<uint64_t>(-word.latest) << 32)
            | (static_cast<uint64_t>(-word.atOnce) << 16) | word.atOnceCount;
    }
    static constexpr Word unpack(uint64_t packed)
    {
        return {-static_cast<int>(packed >> 32), -static_cast<int>((packed >> 16) & 0xFFFF),
            static_cast<uint16_t>(packed & 0xFFFF)};
    }

    // GUI thread.
    void put(int level, DeckIs deck)
    {
        Word word = unpack(m_word.load(std::memory_order_relaxed)); // this thread wrote it
        word.latest = clamp(level);
        if (deck == DeckIs::Stopped) {
            word.atOnce = word.latest;
            ++word.atOnceCount;
        }
        m_word.store(pack(word), std::memory_order_release);
    }

    // The word as it stands: where a reader starts. Any thread.
    uint64_t word() const { return m_word.load(std::memory_order_acquire); }

    // A deck whose sound has stopped reaching the output (its fade-out done, its media ended) lands
    // on its target, so that it starts there when it sounds again. Audio thread.
    static void fallSilent(DecibelRamp &gain) { gain.finish(); }

    // Moves `gain` as the levels put since `taken` (the word this reader took last, which it keeps)
    // ask. `playing`: the deck plays its media; `heard`: the deck's sound still reaches the output
    // (its short fade-in or fade-out). A deck that is neither has fallen silent and lands on its
    // target at once. Audio thread, before each block of the deck's sound.
    void take(DecibelRamp &gain, uint64_t &taken, bool playing, bool heard) const
    {
        const bool sounding = playing || heard;
        const uint64_t packed = m_word.load(std::memory_order_acquire);
        if (packed == taken) {
            if (!sounding && gain.gliding()) {
                fallSilent(gain);
            }
            return;
        }
        const Word before = unpack(taken);
        const Word now = unpack(packed);
        taken = packed;
        if (now.atOnceCount != before.atOnceCount) {
            // At once, unless this deck is still being heard (a fade-out, or a stop and a start
            // that came together): then it glides, and the fade-out lands it as it ends.
            if (heard) {
                gain.glideTo(gainFor(now.atOnce));
            } else {
                gain.jumpTo(gainFor(now.atOnce));
            }
        }
        const double target = gainFor(now.latest);
        if (target != gain.target()) {
            if (sounding) {
                gain.glideTo(target);
            } else {
                gain.jumpTo(target);
            }
        }
    }

private:
    static_assert(std::atomic<uint64_t>::is_always_lock_free);
    static_assert(-kMinDeckVolume <= 0xFFFF && kMaxDeckVolume <= 0, "a level fits its 16 bits");

    std::atomic<uint64_t> m_word;
};
