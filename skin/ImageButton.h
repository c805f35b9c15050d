#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

// A command button that is only a picture. It shows its built-in picture until first pressed;
// from then on each press shows <skinFolder>/<stem>_over.jpg and each release
// <skinFolder>/<stem>_out.jpg, read from disk every time, so a skin edited while the program
// runs shows at the next press. The button always takes the size of the picture it shows,
// keeping its top left corner. A picture that cannot be read leaves the current one (and the
// size) as it is; the button goes on working.
//
// Events, for the left, right and middle mouse buttons alike:
//   MouseDown  when a mouse button is pressed over the enabled button;
//   MouseUp    when that mouse button is released, wherever the pointer is by then;
//   Click      after MouseUp, when a left or right press was released over the button.
// The picture is swapped before the signal goes out, so a command run from Click finds the
// released picture back in place.
//
// A left double click raises MouseDown, MouseUp, Click for the first press and only MouseUp for
// the second: the second press of a double click belongs to the double click, which this
// button does not handle, and it leaves the picture alone, also when the first click's command
// disabled the button and enabled it again. Right and middle double clicks count as two
// ordinary presses.
//
// One mouse button at a time owns a press: a second button pressed while the first is held
// raises nothing, and neither does its release, so every MouseDown gets exactly one MouseUp
// and a press gives at most one Click. A disabled button raises nothing and keeps its
// picture; being disabled while held drops the press without a MouseUp. The button never
// takes the keyboard focus.
class ImageButton : public QWidget
{
    Q_OBJECT
public:
    // stem: "add", "rem", ...; builtInPicture: a resource path such as ":/art/add.jpg";
    // skinFolder: the folder holding <stem>_over.jpg and <stem>_out.jpg. A built-in picture that
    // cannot be loaded leaves the button empty, of size 0 x 0.
    ImageButton(const QString &stem, const QString &builtInPicture, const QString &skinFolder,
        QWidget *parent = nullptr);

    // What the button shows now.
    const QPixmap &picture() const { return m_picture; }

    QSize sizeHint() const override;

signals:
    void MouseDown();
    void MouseUp();
    void Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool ownsPress(const QMouseEvent &event) const;
    bool isSecondOfDoubleClick(const QMouseEvent &event) const;
    void beginPress(const QMouseEvent &event);
    void forgetPress();
    void showPicture(const QString &path);

    QString m_pressedPicture;
    QString m_releasedPicture;
    QPixmap m_picture;
    Qt::MouseButton m_heldButton = Qt::NoButton;
    quint64 m_heldSince = 0;
    bool m_heldIsSecondOfDouble = false;
    // When this button's last completed left press began: a double click only counts as one
    // when this button saw its first click, and saw it lately.
    std::optional<quint64> m_lastLeftClickAt;
};
