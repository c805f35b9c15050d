/*
 * Lays out a fixed-size strip with a seek slider above a row of buttons, and turns clicks and
 * slider moves into signals without changing playback itself. Positions arrive in seconds through
 * showPosition() and become slider steps; the user's moves leave through requestSeek() as seconds
 * again, scaled by the last duration shown. QSlider emits valueChanged for moves made in code too,
 * so m_showing is raised around each setValue() here, or showing a position would come back as a
 * seek.
 */
#include "DeckPanel.h"

#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kButtonWidth = 24;
constexpr int kButtonHeight = 18;
// The slider ends at y 18 (2 + 16); the buttons run from 21 to 39, within the panel's height of
// 41.
constexpr int kButtonTop = 21;

} // namespace

DeckPanel::DeckPanel(QWidget *parent)
    : QWidget(parent)
    , m_seekBar(new QSlider(Qt::Horizontal, this))
{
    setFixedSize(kWidth, kHeight);
    // Plain and dark, to sit on the skin's blue tab.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x1d, 0x3c, 0x78));
    colours.setColor(QPalette::Button, QColor(0x2f, 0x57, 0xa0));
    colours.setColor(QPalette::ButtonText, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);

    m_seekBar->setGeometry(4, 2, kSeekBarWidth, 16);
    m_seekBar->setRange(0, kSeekSteps);
    m_seekBar->setPageStep(kSeekSteps / 20);
    m_seekBar->setFocusPolicy(Qt::NoFocus);
    m_seekBar->setToolTip(tr("Position"));

    m_play = addButton(4, style()->standardIcon(QStyle::SP_MediaPlay), tr("Play"));
    m_pause
        = addButton(4 + kButtonWidth, style()->standardIcon(QStyle::SP_MediaPause), tr("Pause"));
    m_stop
        = addButton(4 + 2 * kButtonWidth, style()->standardIcon(QStyle::SP_MediaStop), tr("Stop"));
    // The offset grows from 4 to 12, leaving an 8-pixel gap after Stop.
    m_previousMarker = addButton(12 + 3 * kButtonWidth,
        style()->standardIcon(QStyle::SP_MediaSkipBackward), tr("Previous marker"));
    m_nextMarker = addButton(12 + 4 * kButtonWidth,
        style()->standardIcon(QStyle::SP_MediaSkipForward), tr("Next marker"));
    // No media the decks open carries markers: the buttons are shown, disabled.
    m_previousMarker->setEnabled(false);
    m_nextMarker->setEnabled(false);

    connect(m_play, &QToolButton::clicked, this, &DeckPanel::playClicked);
    connect(m_pause, &QToolButton::clicked, this, &DeckPanel::pauseClicked);
    connect(m_stop, &QToolButton::clicked, this, &DeckPanel::stopClicked);
    // A drag seeks once, where it is let go; a click on the groove or a key seeks at once.
    connect(m_seekBar, &QSlider::sliderReleased, this, &DeckPanel::requestSeek);
    connect(m_seekBar, &QSlider::valueChanged, this, [this] {
        if (!m_showing && !m_seekBar->isSliderDown()) {
            requestSeek();
        }
    });
    showNoMedia();
}

QToolButton *DeckPanel::addButton(int x, const QIcon &icon, const QString &tip)
{
    auto *button = new QToolButton(this);
    button->setGeometry(x, kButtonTop, kButtonWidth, kButtonHeight);
    button->setIcon(icon);
    button->setIconSize(QSize(12, 12));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    return button;
}

void DeckPanel::showNoMedia()
{
    // A zero duration also silences requestSeek().
    m_duration = 0;
    m_showing = true;
    m_seekBar->setValue(0);
    m_showing = false;
    m_seekBar->setEnabled(false);
}

void DeckPanel::showPosition(double position, double duration)
{
    // Stored even while the slider is held, so that letting go scales by the current duration.
    m_duration = duration;
    m_seekBar->setEnabled(true);
    if (m_seekBar->isSliderDown()) {
        return; // the user holds it
    }
    const double fraction = duration > 0 ? std::clamp(position / duration, 0.0, 1.0) : 0.0;
    m_showing = true;
    // Position 30 of 120 seconds is fraction 0.25, step 2500.
    m_seekBar->setValue(static_cast<int>(std::lround(fraction * kSeekSteps)));
    m_showing = false;
}

void DeckPanel::requestSeek()
{
    if (m_duration > 0) {
        // Multiplying by the double first avoids integer division: step 2500 of 120 seconds asks
        // for 30.
        emit seekRequested(m_duration * m_seekBar->value() / kSeekSteps);
    }
}
