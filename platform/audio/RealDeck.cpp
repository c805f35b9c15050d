#include "RealDeck.h"

#include "DeckPanel.h"
#include "EngineCore.h"
#include "FrameMath.h"
#include "MediaLength.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// The seek bar is redrawn about as often as its handle moves by a pixel, within these bounds: a
// redraw costs the GUI thread (and the X server) more than anything else a playing deck does.
constexpr int kFastestRefreshMs = 250;
constexpr int kSlowestRefreshMs = 1000;
// Hand-driven feeding gives up after this many rounds without progress.
constexpr int kMaxFeedRounds = 16;

} // namespace

RealDeck::RealDeck(std::shared_ptr<EngineCore> core, int channel, QWidget *panelParent)
    : m_core(std::move(core))
    , m_channelIndex(channel)
    , m_channel(m_core->mixer.channel(channel))
    , m_feeder(m_channel, m_core->mixer.outputRate())
    , m_opener(m_core->mixer.outputRate(), &m_core->background)
    , m_context(std::make_unique<QObject>())
    , m_panel(new DeckPanel(panelParent))
    , m_refresh(new QTimer(m_context.get()))
{
    m_core->channelTaken[static_cast<size_t>(channel)] = true;
    m_core->decks.push_back(this);
    m_channel.setPlaying(false);
    m_channel.setVolume(m_volume, DeckVolumeHandoff::DeckIs::Stopped);
    // Epochs go on from the channel's last one, which an earlier deck may have used.
    m_epoch = static_cast<uint16_t>(m_channel.requestedSegment() + 1);
    m_channel.requestSegment(m_epoch);
    m_feeder.load(nullptr, m_epoch, ++m_mediaSerial);
    if (m_core->ownThreads) {
        m_feeder.startThread();
    }
    m_refresh->setInterval(kSlowestRefreshMs);
    QObject::connect(m_refresh, &QTimer::timeout, m_context.get(), [this] { refreshPanel(); });
    // The panel's transport buttons are the player's, not the deck's: a deck never plays behind
    // the transport's back.
    const auto ask = [this](std::function<void()> PanelRequests::*request) {
        return [this, request] {
            if (const std::function<void()> &asked = m_panelRequests.*request) {
                asked();
            }
        };
    };
    QObject::connect(m_panel, &DeckPanel::playClicked, m_context.get(), ask(&PanelRequests::play));
    QObject::connect(
        m_panel, &DeckPanel::pauseClicked, m_context.get(), ask(&PanelRequests::pause));
    QObject::connect(m_panel, &DeckPanel::stopClicked, m_context.get(), ask(&PanelRequests::stop));
    QObject::connect(m_panel, &DeckPanel::seekRequested, m_context.get(),
        [this, seeked = ask(&PanelRequests::seeked)](double seconds) {
            setCurrentPosition(seconds);
            seeked();
        });
    showOnPanel();
}

RealDeck::~RealDeck()
{
    if (m_length) {
        m_length->cancel();
    }
    m_channel.setPlaying(false);
    // A fresh epoch that no feeder will ever start keeps the channel silent from now on.
    m_channel.requestSegment(static_cast<uint16_t>(m_epoch + 1));
    std::erase(m_core->decks, this);
    m_core->channelTaken[static_cast<size_t>(m_channelIndex)] = false;
    m_context.reset();
    // A panel made without a parent has no other owner.
    if (m_panel && !m_panel->parent()) {
        delete m_panel.data();
    }
}

void RealDeck::setFileName(const QString &path)
{
    m_fileName = path;
    m_playing = false;
    m_channel.setPlaying(false);
    // Whatever is still counting the media before is of no use now.
    if (m_length) {
        m_length->cancel();
    }
    std::unique_ptr<Decoder> media = path == kNoMedia ? nullptr : m_opener.open(path);
    m_rate = media ? media->sampleRate() : 0;
    m_length = !media           ? nullptr
        : media->sharedLength() ? media->sharedLength()
                                : MediaLength::exact(media->length());
    m_openError = media    ? MediaProblem::None
        : path == kNoMedia ? MediaProblem::Unloaded
                           : MediaOpener::problemWith(path);
    m_segmentStart = 0;
    ++m_mediaSerial;
    ++m_epoch;
    // Asked for before the feeder can start it, so the output never sees a segment it did not ask
    // for yet.
    m_channel.requestSegment(m_epoch);
    m_feeder.load(std::move(media), m_epoch, m_mediaSerial);
    m_channel.setVolume(m_volume, DeckVolumeHandoff::DeckIs::Stopped);
    m_core->soundChanged();
    showOnPanel();
    updateRefresh();
}

void RealDeck::Play()
{
    if (!hasMedia() || atEnd()) {
        return;
    }
    if (m_core->wakeOutput) {
        m_core->wakeOutput();
    }
    m_playing = true;
    m_channel.setPlaying(true);
    m_feeder.wake();
    m_core->soundChanged();
    updateRefresh();
}

void RealDeck::Stop()
{
    m_playing = false;
    m_channel.setPlaying(false);
    m_core->soundChanged();
    showOnPanel();
    updateRefresh();
}

bool RealDeck::isPlaying() const
{
    return m_playing && !atEnd();
}

void RealDeck::refreshPanel()
{
    showOnPanel();
    updateRefresh();
}

bool RealDeck::refreshing() const
{
    return m_refresh->isActive();
}

int RealDeck::refreshIntervalMs() const
{
    return m_refresh->interval();
}

int RealDeck::msToNextRefresh() const
{
    return m_refresh->remainingTime();
}

int64_t RealDeck::lengthFrames() const
{
    if (!m_length) {
        return 0;
    }
    const int64_t length = m_length->frames();
    const int64_t truncated = m_feeder.truncatedLength(m_mediaSerial);
    return truncated >= 0 ? std::min(truncated, length) : length;
}

bool RealDeck::isDurationExact() const
{
    return !m_length || m_length->isExact();
}

bool RealDeck::atEnd() const
{
    const MixHistory::DeckAt status = m_core->mixer.heardDeck(m_channelIndex);
    return status.epoch == m_epoch && status.ended;
}

int64_t RealDeck::positionFrames() const
{
    // The status first: an end it reports makes the length found with it visible too.
    const MixHistory::DeckAt status = m_core->mixer.heardDeck(m_channelIndex);
    const int64_t length = lengthFrames();
    if (status.epoch != m_epoch) {
        return std::min(m_segmentStart, length - 1); // the output has not started the segment yet
    }
    if (status.ended) {
        return length;
    }
    const int64_t played = frame_math::mulDiv(
        static_cast<int64_t>(status.framesPlayed), m_rate, m_core->mixer.outputRate());
    return std::min(m_segmentStart + played, length - 1);
}

double RealDeck::Duration() const
{
    const int64_t length = lengthFrames();
    return length > 0 ? static_cast<double>(length) / m_rate : 0.0;
}

double RealDeck::CurrentPosition() const
{
    if (!hasMedia()) {
        return -1.0; // never equal to the length, which reads 0
    }
    return static_cast<double>(positionFrames()) / m_rate;
}

void RealDeck::setCurrentPosition(double seconds)
{
    if (!hasMedia() || !std::isfinite(seconds)) {
        return;
    }
    const double frame = std::round(seconds * m_rate);
    // Only playing reaches the end; a position set at or past it is the last frame.
    const int64_t last = lengthFrames() - 1;
    seekTo(
        frame <= 0 ? 0 : (frame >= static_cast<double>(last) ? last : static_cast<int64_t>(frame)));
}

void RealDeck::seekTo(int64_t frame)
{
    if (atEnd()) {
        m_playing = false; // it stopped by itself; a new position does not start it again
        m_channel.setPlaying(false);
    }
    m_segmentStart = frame;
    ++m_epoch;
    m_channel.requestSegment(m_epoch);
    m_feeder.seek(frame, m_epoch);
    m_core->soundChanged();
    showOnPanel();
}

void RealDeck::setVolume(int hundredthsOfDb)
{
    const int level = DeckVolumeHandoff::clamp(hundredthsOfDb);
    const bool changed = level != m_volume;
    m_volume = level;
    m_channel.setVolume(m_volume,
        isPlaying() ? DeckVolumeHandoff::DeckIs::Playing : DeckVolumeHandoff::DeckIs::Stopped);
    if (changed) {
        m_core->soundChanged();
    }
}

QWidget *RealDeck::panel() const
{
    return m_panel.data();
}

void RealDeck::setVisible(bool shown)
{
    m_visible = shown;
    if (m_panel) {
        m_panel->setVisible(shown);
    }
    showOnPanel();
    updateRefresh();
}

void RealDeck::showOnPanel()
{
    if (!m_panel) {
        return;
    }
    if (hasMedia()) {
        m_panel->showPosition(CurrentPosition(), Duration());
    } else {
        m_panel->showNoMedia();
    }
}

// The panel is refreshed only while someone can see it move: no timer runs for a stopped or
// hidden deck.
void RealDeck::updateRefresh()
{
    const bool wanted = m_panel && m_visible && isPlaying();
    if (wanted) {
        const double perPixelMs = 1000.0 * Duration() / DeckPanel::kSeekBarWidth;
        const auto interval = static_cast<int>(
            std::clamp(perPixelMs, double {kFastestRefreshMs}, double {kSlowestRefreshMs}));
        // Setting the interval restarts a running timer, and the tick shows the current deck
        // every second: a refresh of a second would never come.
        if (m_refresh->interval() != interval) {
            m_refresh->setInterval(interval);
        }
    }
    if (wanted && !m_refresh->isActive()) {
        m_refresh->start();
    } else if (!wanted && m_refresh->isActive()) {
        m_refresh->stop();
    }
}

void RealDeck::feedFor(int frames)
{
    for (int round = 0; round < kMaxFeedRounds; ++round) {
        m_channel.sync();
        m_feeder.pump();
        m_channel.sync();
        if (m_channel.readyFor(frames)) {
            return;
        }
    }
}
