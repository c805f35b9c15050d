#pragma once

#include "Deck.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <vector>

class QWidget;

// Media lengths that fake decks report, by path. A path not listed is not playable, for the
// reason `problems` gives it (not found, unless listed there).
struct FakeMediaLibrary
{
    QHash<QString, double> durations;
    // A first estimate a deck reads for a path instead, until its settleDuration().
    QHash<QString, double> estimates;
    QHash<QString, Deck::MediaProblem> problems;
};

// A deck whose time moves only when a test moves it. It keeps a log of the calls it gets.
class FakeDeck : public Deck
{
public:
    FakeDeck(std::shared_ptr<const FakeMediaLibrary> library, QWidget *parent);

    void setFileName(const QString &path) override;
    QString FileName() const override { return m_fileName; }
    void Play() override;
    void Stop() override;
    double CurrentPosition() const override { return m_position; }
    void setCurrentPosition(double seconds) override;
    double Duration() const override { return m_estimate > 0 ? m_estimate : m_duration; }
    bool isDurationExact() const override { return m_estimate <= 0; }
    void setVolume(int hundredthsOfDb) override;
    QWidget *panel() const override { return m_panel; }
    void setVisible(bool shown) override;
    void setPanelRequests(PanelRequests requests) override { m_requests = std::move(requests); }
    bool isPlaying() const override { return m_playing; }
    MediaProblem lastOpenError() const override { return m_problem; }

    // The panel's buttons, as a user presses them.
    void pressPanelPlay() const;
    void pressPanelPause() const;
    void pressPanelStop() const;
    // The seek bar let go at `seconds`; without playable media it is disabled and does nothing.
    void pressPanelSeek(double seconds);

    // Moves a playing deck on by `seconds`; at the end of its media it stops there.
    void advance(double seconds);
    void playToEnd();
    // The exact length comes in, in place of the library's estimate.
    void settleDuration() { m_estimate = 0; }

    bool isVisible() const { return m_visible; }
    int volume() const { return m_volume; }
    const std::vector<int> &volumeWrites() const { return m_volumeWrites; }
    int playCalls() const { return m_playCalls; }
    // "setFileName <path>", "Play", "Stop", "setCurrentPosition <s>", in order.
    const QStringList &log() const { return m_log; }
    void clearLog() { m_log.clear(); }

private:
    std::shared_ptr<const FakeMediaLibrary> m_library;
    QWidget *m_panel;
    QString m_fileName = kNoMedia;
    MediaProblem m_problem = MediaProblem::Unloaded;
    PanelRequests m_requests;
    double m_duration = 0;
    double m_estimate = 0; // read instead while above 0
    static constexpr double kNoPosition = -1;
    double m_position = kNoPosition;
    bool m_playing = false;
    bool m_visible = true;
    int m_volume = kInitialDeckVolume;
    std::vector<int> m_volumeWrites;
    int m_playCalls = 0;
    QStringList m_log;
};

// Makes fake decks over one library and keeps a pointer to each one made, in order.
class FakeDeckFactory
{
public:
    FakeDeckFactory();

    FakeMediaLibrary &library() { return *m_library; }
    DeckFactory factory();
    FakeDeck *deck(int index) const { return m_decks.at(static_cast<size_t>(index)); }

private:
    std::shared_ptr<FakeMediaLibrary> m_library;
    std::vector<FakeDeck *> m_decks;
};
