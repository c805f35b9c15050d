#pragma once

#include <QWidget>

class QSlider;
class QToolButton;

// A deck's small on-screen panel: play, pause and stop, the marker buttons (shown disabled: no
// media carries markers), and a seek bar that shows the position and takes the user's drags. It
// shows what it is told and reports what the user asks for; the deck does the rest.
class DeckPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DeckPanel(QWidget *parent = nullptr);

    static constexpr int kWidth = 209;
    static constexpr int kHeight = 41;
    // The seek bar's resolution over the whole media.
    static constexpr int kSeekSteps = 10000;
    static constexpr int kSeekBarWidth = kWidth - 8;

    // Media that cannot be played: the seek bar is disabled and empty.
    void showNoMedia();
    // Playable media at `position` of `duration` seconds.
    void showPosition(double position, double duration);

    QSlider *seekBar() const { return m_seekBar; }
    QToolButton *playButton() const { return m_play; }
    QToolButton *pauseButton() const { return m_pause; }
    QToolButton *stopButton() const { return m_stop; }
    QToolButton *previousMarkerButton() const { return m_previousMarker; }
    QToolButton *nextMarkerButton() const { return m_nextMarker; }

signals:
    void playClicked();
    void pauseClicked();
    void stopClicked();
    void seekRequested(double seconds);

private:
    QToolButton *addButton(int x, const QIcon &icon, const QString &tip);
    void requestSeek();

    QSlider *m_seekBar;
    QToolButton *m_play;
    QToolButton *m_pause;
    QToolButton *m_stop;
    QToolButton *m_previousMarker;
    QToolButton *m_nextMarker;
    double m_duration = 0;
    bool m_showing = false; // the bar is being moved to show the position, not by the user
};
