#pragma once

#include "../Deck.h"
#include "AudioLibrary.h"
#include "Feeder.h"
#include "MediaOpener.h"

#include <QPointer>
#include <memory>

class DeckChannel;
class DeckPanel;
class MediaLength;
class QTimer;
struct EngineCore;

// The deck the program plays with: media opened on the GUI thread, fed ahead by its feeder and
// played by the engine's output through the deck's channel in the mixer.
//
// Position and length are whole frames of the media's own rate: the length is known when the
// media is opened, or first estimated then and counted exactly in the background (and lowered if
// decoding ends early), the position is where the segment being played began plus the frames
// played since, and either becomes seconds by one division. The end is the only moment the
// position reaches the length.
class RealDeck : public Deck
{
public:
    RealDeck(std::shared_ptr<EngineCore> core, int channel, QWidget *panelParent);
    ~RealDeck() override;

    RealDeck(const RealDeck &) = delete;
    RealDeck &operator=(const RealDeck &) = delete;

    void setFileName(const QString &path) override;
    QString FileName() const override { return m_fileName; }
    void Play() override;
    void Stop() override;
    double CurrentPosition() const override;
    void setCurrentPosition(double seconds) override;
    double Duration() const override;
    bool isDurationExact() const override;
    void setVolume(int hundredthsOfDb) override;
    QWidget *panel() const override;
    void setVisible(bool shown) override;
    void setPanelRequests(PanelRequests requests) override
    {
        m_panelRequests = std::move(requests);
    }
    MediaProblem lastOpenError() const override { return m_openError; }

    bool isPlaying() const override;
    // Whether the panel's position is being refreshed (only while shown and playing).
    bool refreshing() const;
    int refreshIntervalMs() const;
    int msToNextRefresh() const;
    // One refresh, as the timer gives it: shows the position, and rests once the deck stopped.
    void refreshPanel();

    // Hand-driven engine: feeds synchronously until `frames` frames are ready to play (or all
    // that is left). Runs on the thread that renders, which stands in for the audio thread.
    void feedFor(int frames);

private:
    int64_t lengthFrames() const;
    int64_t positionFrames() const;
    bool hasMedia() const { return lengthFrames() > 0; }
    bool atEnd() const;
    void seekTo(int64_t frame);
    void showOnPanel();
    void updateRefresh();

    std::shared_ptr<EngineCore> m_core;
    int m_channelIndex;
    DeckChannel &m_channel;
    Feeder m_feeder;
    MediaOpener m_opener;
    std::unique_ptr<QObject> m_context; // scope of the panel's connections and the refresh timer
    QPointer<DeckPanel> m_panel;
    QTimer *m_refresh;

    QString m_fileName = kNoMedia;
    int m_rate = 0;
    std::shared_ptr<MediaLength> m_length; // none without media
    int64_t m_segmentStart = 0;
    uint16_t m_epoch = 0;
    uint16_t m_mediaSerial = 0;
    bool m_playing = false;
    bool m_visible = true;
    int m_volume = kInitialDeckVolume;

    PanelRequests m_panelRequests;
    MediaProblem m_openError = MediaProblem::Unloaded;
};
