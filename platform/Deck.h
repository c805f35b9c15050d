#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

// One deck of the player: plays one media at a time and has a small on-screen panel.
// Every member is called on the GUI thread only; a deck may use threads of its own inside.
//
// The contract the rest of the program relies on:
// - setFileName() opens the media at once, returns soon whatever the media, and does not start
//   it. From its return on, Duration() reads the length: the exact one, or, where that takes long
//   to learn, a first estimate that the exact one replaces soon after, long before the middle
//   of the media; isDurationExact() tells which. "NONE", a missing file and anything that is not
//   playable leave the deck without playable media: Duration() reads 0, CurrentPosition() reads
//   -1 (so the two never read equal) and Play() does nothing.
// - FileName() returns exactly the text last put, "NONE" included.
// - Play() starts from the current position and returns at once. Stop() halts and keeps the
//   media, its length and the position.
// - CurrentPosition() advances in real time while playing. When the media has played to its end
//   the deck stops by itself and CurrentPosition() reads exactly Duration() until the position is
//   set again; at no other time, and never without playable media, do the two read equal.
// - setCurrentPosition() never starts a stopped deck.
// - setVolume() takes hundredths of a decibel, kMinDeckVolume (40 dB down) to kMaxDeckVolume (full
//   level); a level outside that range is held to it.
// - lastOpenError() says why the media last put cannot be played, and MediaProblem::None when it
//   can.
// - The panel's play, pause and stop buttons never act on the deck: they ask the owner of the
//   decks through the requests it set, and do nothing without them. Its seek bar sets the
//   deck's position, and then tells the owner.
class Deck
{
public:
    // Why a deck holds no playable media.
    enum class MediaProblem {
        None,
        Unloaded, // "NONE"
        NotFound,
        Unreadable,
        NotAudio,
        NothingPlayable, // a playlist with no entry that can play
    };

    // What the panel's transport buttons ask for.
    struct PanelRequests
    {
        std::function<void()> play;
        std::function<void()> pause;
        std::function<void()> stop;
        // After the seek bar has set the deck's position.
        std::function<void()> seeked;
    };

    virtual ~Deck() = default;

    virtual void setFileName(const QString &path) = 0;
    virtual QString FileName() const = 0;

    virtual void Play() = 0;
    virtual void Stop() = 0;

    virtual double CurrentPosition() const = 0;
    virtual void setCurrentPosition(double seconds) = 0;
    virtual double Duration() const = 0;
    // False while Duration() is only a first estimate.
    virtual bool isDurationExact() const = 0;

    virtual void setVolume(int hundredthsOfDb) = 0;

    // Playing now: started and not yet at the end of its media.
    virtual bool isPlaying() const = 0;
    virtual MediaProblem lastOpenError() const = 0;

    // The deck's panel, owned by the deck's parent widget; the window places it.
    virtual QWidget *panel() const = 0;
    virtual void setVisible(bool shown) = 0;
    virtual void setPanelRequests(PanelRequests requests) = 0;
};

// Makes the decks of the window; the panel is created as a child of `parent`.
using DeckFactory = std::function<std::unique_ptr<Deck>(QWidget *parent)>;

// What a deck holds before it is given a file, and the name that unloads it.
inline const QString kNoMedia = QStringLiteral("NONE");
// The range of a deck's Volume, in hundredths of a decibel.
inline constexpr int kMinDeckVolume = -4000;
inline constexpr int kMaxDeckVolume = 0;
// The level of a new deck, matching a fader standing at 10.
inline constexpr int kInitialDeckVolume = -3000;
