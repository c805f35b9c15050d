/*
 * Imitates a deck with a table of media lengths and a position that moves only on request.
 * setFileName copies a path's length, estimate or problem out of the shared library, so these must
 * be registered before the path is loaded. Play, Stop and seeks then change the state and log
 * themselves, advance moves a playing deck on, and the panel presses call back into whoever set
 * the panel requests.
 */
#include "FakeDeck.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

FakeDeck::FakeDeck(std::shared_ptr<const FakeMediaLibrary> library, QWidget *parent)
    : m_library(std::move(library))
    , m_panel(new QWidget(parent))
{ }

void FakeDeck::setFileName(const QString &path)
{
    m_log << QStringLiteral("setFileName %1").arg(path);
    m_fileName = path;
    m_playing = false;
    m_duration = m_library->durations.value(path, 0.0);
    m_estimate = m_duration > 0 ? m_library->estimates.value(path, 0.0) : 0.0;
    m_position = m_duration > 0 ? 0.0 : kNoPosition;
    m_problem = m_duration > 0 ? MediaProblem::None
        : path == kNoMedia     ? MediaProblem::Unloaded
                               : m_library->problems.value(path, MediaProblem::NotFound);
}

namespace {
void ask(const std::function<void()> &request)
{
    // Calling an empty std::function throws, so a request that was not set is skipped.
    if (request) {
        request();
    }
}
} // namespace

void FakeDeck::pressPanelPlay() const
{
    ask(m_requests.play);
}

void FakeDeck::pressPanelPause() const
{
    ask(m_requests.pause);
}

void FakeDeck::pressPanelStop() const
{
    ask(m_requests.stop);
}

void FakeDeck::pressPanelSeek(double seconds)
{
    if (m_duration <= 0) {
        return; // the bar is disabled and empty without playable media
    }
    // Moved before the request runs, so a handler that reads the position gets the new one.
    setCurrentPosition(seconds);
    ask(m_requests.seeked);
}

void FakeDeck::Play()
{
    m_log << QStringLiteral("Play");
    // Counted even when the deck cannot start, as with no playable media or a position at the end.
    ++m_playCalls;
    if (m_duration > 0 && m_position < m_duration) {
        m_playing = true;
    }
}

void FakeDeck::Stop()
{
    m_log << QStringLiteral("Stop");
    m_playing = false;
}

void FakeDeck::setCurrentPosition(double seconds)
{
    m_log << QStringLiteral("setCurrentPosition %1").arg(seconds);
    if (m_duration <= 0 || !std::isfinite(seconds)) {
        return;
    }
    m_position = std::clamp(seconds, 0.0, m_duration);
    // Equal only at the end of the media, and a set position is never the end reached by play.
    if (m_position >= m_duration) {
        // The largest double below the length: a seek to 12 s in a 10 s file lands just under 10,
        // so Play still starts there.
        m_position = std::nextafter(m_duration, 0.0);
    }
}

void FakeDeck::setVolume(int hundredthsOfDb)
{
    m_volume = std::clamp(hundredthsOfDb, kMinDeckVolume, kMaxDeckVolume);
    m_volumeWrites.push_back(m_volume);
}

void FakeDeck::setVisible(bool shown)
{
    m_visible = shown;
    m_panel->setVisible(shown);
}

void FakeDeck::advance(double seconds)
{
    if (!m_playing) {
        return;
    }
    m_position += seconds;
    if (m_position >= m_duration) {
        m_position = m_duration;
        m_playing = false;
    }
}

void FakeDeck::playToEnd()
{
    if (m_playing) {
        advance(m_duration - m_position);
    }
}

FakeDeckFactory::FakeDeckFactory()
    : m_library(std::make_shared<FakeMediaLibrary>())
{ }

DeckFactory FakeDeckFactory::factory()
{
    return [this](QWidget *parent) {
        auto deck = std::make_unique<FakeDeck>(m_library, parent);
        // The raw pointer is for the test's access only; the caller owns the deck, so it is valid
        // only while that owner lives.
        m_decks.push_back(deck.get());
        return std::unique_ptr<Deck>(std::move(deck));
    };
}
