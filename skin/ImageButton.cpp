#include "ImageButton.h"

#include "SkinPicture.h"

#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>

namespace {

bool isHandledButton(Qt::MouseButton button)
{
    return button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
}

} // namespace

ImageButton::ImageButton(
    const QString &stem, const QString &builtInPicture, const QString &skinFolder, QWidget *parent)
    : QWidget(parent)
    , m_pressedPicture(QDir(skinFolder).filePath(stem + QStringLiteral("_over.jpg")))
    , m_releasedPicture(QDir(skinFolder).filePath(stem + QStringLiteral("_out.jpg")))
{
    setFocusPolicy(Qt::NoFocus);
    // A right click is a command here, so it must not also open a menu of the window behind.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Without its built-in picture the button stays empty until its owner gives it a size.
    resize(0, 0);
    showPicture(builtInPicture);
}

QSize ImageButton::sizeHint() const
{
    return m_picture.size();
}

void ImageButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

// A press that arrives while another mouse button still holds this button's press belongs to
// that press. A press whose owner is no longer down (its release went elsewhere) starts anew.
bool ImageButton::ownsPress(const QMouseEvent &event) const
{
    return m_heldButton != Qt::NoButton && m_heldButton != event.button()
        && event.buttons().testFlag(m_heldButton);
}

void ImageButton::mousePressEvent(QMouseEvent *event)
{
    if (!isHandledButton(event->button()) || !isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    if (ownsPress(*event)) {
        return;
    }
    beginPress(*event);
    showPicture(m_pressedPicture);
    emit MouseDown();
}

void ImageButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!isSecondOfDoubleClick(*event) || !isEnabled()) {
        mousePressEvent(event);
        return;
    }
    event->accept();
    if (ownsPress(*event)) {
        return;
    }
    beginPress(*event);
    m_heldIsSecondOfDouble = true;
}

void ImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_heldButton == Qt::NoButton || event->button() != m_heldButton) {
        event->ignore();
        return;
    }
    event->accept();
    const Qt::MouseButton button = m_heldButton;
    const quint64 heldSince = m_heldSince;
    // Whether the release lands on the button is judged against what the user saw while
    // holding it, before the released picture may change the button's size.
    const bool clicked = !m_heldIsSecondOfDouble && button != Qt::MiddleButton
        && rect().contains(event->position().toPoint());
    forgetPress();
    m_lastLeftClickAt = button == Qt::LeftButton ? std::optional(heldSince) : std::nullopt;

    showPicture(m_releasedPicture);
    const QPointer<ImageButton> alive(this);
    emit MouseUp();
    if (alive && clicked) {
        emit Click();
    }
}

void ImageButton::changeEvent(QEvent *event)
{
    // A disabled widget gets no mouse events, so the release of a press held across disabling
    // would never come. A finished click is remembered, though: a command that disables its
    // button and enables it again (Next goes through Stop and Play) must not turn the second
    // press of a double click into a second command.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        forgetPress();
    }
    QWidget::changeEvent(event);
}

bool ImageButton::isSecondOfDoubleClick(const QMouseEvent &event) const
{
    const auto interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    return event.button() == Qt::LeftButton && m_lastLeftClickAt
        && event.timestamp() - *m_lastLeftClickAt <= quint64(interval);
}

void ImageButton::beginPress(const QMouseEvent &event)
{
    m_heldButton = event.button();
    m_heldSince = event.timestamp();
    m_heldIsSecondOfDouble = false;
    m_lastLeftClickAt.reset();
}

void ImageButton::forgetPress()
{
    m_heldButton = Qt::NoButton;
    m_heldIsSecondOfDouble = false;
}

void ImageButton::showPicture(const QString &path)
{
    std::optional<QPixmap> loaded = loadSkinPicture(path);
    if (!loaded) {
        return;
    }
    m_picture = std::move(*loaded);
    resize(m_picture.size());
    updateGeometry();
    update();
}
