/*
 * Builds the player's window and routes its events to the parts that do the work. The constructor
 * creates the controls, then the playlist, transport and engine that operate on them, then
 * connects the signals, starts the timer and applies the starting state in Load. A click on a
 * picture button reaches one of the _Click methods, which passes it to the transport or to a
 * playlist command. Once a second the timer runs the engine, which moves the mix along. Each step
 * uses pointers set by the one before, so the order matters.
 */
#include "MainWindow.h"

#include "Accessibility.h"
#include "AutoMixEngine.h"
#include "ExternalFiles.h"
#include "Faders.h"
#include "FilledRectangle.h"
#include "ImageButton.h"
#include "ListBox.h"
#include "NumberRules.h"
#include "PlayerControls.h"
#include "Playlist.h"
#include "PlaylistCommands.h"
#include "PlaylistEntries.h"
#include "RemoveCommand.h"
#include "SpinControl.h"
#include "TaskbarHint.h"
#include "Transport.h"
#include "VolumeComponent.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <limits>

namespace {

constexpr QSize kClientArea(350, 250);
constexpr int kTickMilliseconds = 1000;
const QColor kPanelBlue(0, 51, 153);
const QString kTitle = QStringLiteral("Velodeck lite :: by ZEBULOR");

// The system colours of the layout, taken from the nearest roles of the palette.
QColor windowColour()
{
    return QApplication::palette().color(QPalette::Base);
}
QColor activeCaptionColour()
{
    return QApplication::palette().color(QPalette::Highlight);
}
QColor captionTextColour()
{
    return QApplication::palette().color(QPalette::HighlightedText);
}
QColor appWorkspaceColour()
{
    return QApplication::palette().color(QPalette::Dark);
}
QColor highlightTextColour()
{
    return QApplication::palette().color(QPalette::HighlightedText);
}

// Point sizes of the layout at 96 dots per inch, as pixels, so the layout holds at any dpi.
QFont arial(int pixels, bool bold = false, bool italic = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Works on a copy of the widget's palette, so its other roles stay as they are. Setting a role
// without naming a colour group covers the active, inactive and disabled states alike.
void setColours(QWidget &widget, QPalette::ColorRole backgroundRole, const QColor &background,
    QPalette::ColorRole textRole, const QColor &text)
{
    QPalette palette = widget.palette();
    palette.setColor(backgroundRole, background);
    palette.setColor(textRole, text);
    widget.setPalette(palette);
}

// The faders are hidden and lie to the right of the 350-pixel client area. They hold the deck
// levels as slider values, which wireEvents binds to the decks.
QSlider *makeFader(QWidget *parent, const char *name, const QRect &place)
{
    auto *fader = new QSlider(Qt::Vertical, parent);
    fader->setObjectName(QString::fromUtf8(name));
    fader->setGeometry(place);
    fader->setRange(kFaderBottom, kFaderTop);
    fader->setValue(10);
    fader->hide();
    return fader;
}

// Both decks get the same rectangle, so the panel created later lies over the other.
void placeDeckPanel(Deck &deck, const char *name)
{
    QWidget *panel = deck.panel();
    panel->setObjectName(QString::fromUtf8(name));
    panel->setGeometry(8, 16, 209, 41);
    panel->show();
}

} // namespace

QFont Форма1::formFont()
{
    return arial(11);
}

Форма1::Форма1(const WindowServices &services, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool)
    , CommonDialog1(services.fileDialog)
    , blsMMVolume1(services.volume)
    , m_background(QStringLiteral(":/art/background.jpg"))
{
    setObjectName(QStringLiteral("Форма1"));
    // Qt does not set this for tool windows by itself; without it, closing the window would not
    // count towards ending the application.
    setAttribute(Qt::WA_QuitOnClose);
    setFixedSize(kClientArea);
    setFont(formFont());
    setAutoFillBackground(true);
    setColours(*this, QPalette::Window, windowColour(), QPalette::WindowText, Qt::black);
    setWindowIcon(QIcon([] {
        QIcon icon;
        icon.addFile(QStringLiteral(":/art/icon32.png"), QSize(32, 32));
        icon.addFile(QStringLiteral(":/art/icon16.png"), QSize(16, 16));
        return icon;
    }()));

    // Everything below dereferences the pointers set here, so this call has to stay first.
    createControls(services);
    describeControls(*this);
    setAcceptDrops(true);

    auto *entries = new PlaylistEntries(list1); // the list box owns the entries it shows
    m_playlist = std::make_unique<Playlist>(*list1, *entries);
    // The logic objects are built from the inside out: the controls need the playlist, the
    // transport needs the controls, and the engine needs both. The members are declared in that
    // same order, so they are destroyed in reverse and none outlives what it was built on.
    m_controls = std::make_unique<PlayerControls>(PlayerControls {*m_playlist, *MediaPlayer1,
        *MediaPlayer2, *Slider1, *Slider2, *Изображение4, *Изображение5, *Изображение6,
        *Изображение8, *Текст2, *UpDown2, filnum, whichplayer, incrmode, skipped, stopDue});
    m_transport = std::make_unique<Transport>(*m_controls);
    m_engine = std::make_unique<AutoMixEngine>(
        *m_controls, *m_transport, numericLocaleFromEnvironment());

    wireEvents();

    // The tick runs from the window's creation until the program ends.
    Часы1 = new QTimer(this);
    Часы1->setObjectName(QStringLiteral("Часы1"));
    // Qt's default timer type may be off by about five per cent, some 50 ms on a tick of one
    // second.
    Часы1->setTimerType(Qt::PreciseTimer);
    Часы1->setInterval(kTickMilliseconds);
    QObject::connect(Часы1, &QTimer::timeout, this, [this] { Часы1_Timer(); });
    Часы1->start();

    // Runs last because it sets the slider and writes the master level, and so needs the controls
    // and the volume service in place.
    Load();
}

// Defined here rather than in the header because the unique_ptr members can only delete types that
// are complete, and the header merely declares most of them.
Форма1::~Форма1() = default;

// The plain pointers made here are children of the window, which deletes them; the decks are held
// by unique_ptr.
void Форма1::createControls(const WindowServices &services)
{
    // Creation order is stacking order: what is drawn on the window's surface comes first, so the
    // deck panels cover the rectangle and the upper rows of the title strip.
    Форма2 = new FilledRectangle(this);
    Форма2->setObjectName(QStringLiteral("Форма2"));
    Форма2->setGeometry(8, 32, 209, 25);
    Форма2->setFillColor(activeCaptionColour());
    Форма2->setBorderColor(activeCaptionColour());

    Изображение9 = new QLabel(this);
    Изображение9->setObjectName(QStringLiteral("Изображение9"));
    Изображение9->setGeometry(0, 40, 220, 23);
    Изображение9->setPixmap(QPixmap(QStringLiteral(":/art/title.jpg")));

    Метка1 = new QLabel(QStringLiteral("Speed"), this);
    Метка1->setObjectName(QStringLiteral("Метка1"));
    Метка1->setGeometry(240, 48, 49, 17);
    Метка1->setFocusPolicy(Qt::NoFocus);
    Метка1->setFont(arial(13, true, true));
    Метка1->setAutoFillBackground(true);
    setColours(
        *Метка1, QPalette::Window, windowColour(), QPalette::WindowText, highlightTextColour());

    const auto makeButton = [this, &services](
                                const char *name, const char *stem, int x, int width) {
        // The stem names the built-in picture: "add" gives ":/art/add.jpg". The same stem is
        // passed along with the skin folder.
        const QString builtIn = QStringLiteral(":/art/%1.jpg").arg(QLatin1String(stem));
        auto *button = new ImageButton(QLatin1String(stem), builtIn, services.skinFolder, this);
        button->setObjectName(QString::fromUtf8(name));
        button->move(x, 216);
        // A button that got no size from its picture would be invisible and could not be clicked,
        // so it takes the layout's width instead. The widths follow the row: Add starts at 8 and
        // is 52 wide, so it ends at 60, where Remove begins.
        if (button->size().isEmpty()) {
            button->resize(width, 23);
        }
        return button;
    };
    Изображение2 = makeButton("Изображение2", "add", 8, 52);
    Изображение1 = makeButton("Изображение1", "rem", 60, 52);
    Изображение3 = makeButton("Изображение3", "clr", 112, 53);
    Изображение4 = makeButton("Изображение4", "rev", 165, 58);
    Изображение6 = makeButton("Изображение6", "stop", 224, 38);
    Изображение5 = makeButton("Изображение5", "play", 264, 35);
    Изображение8 = makeButton("Изображение8", "ff", 296, 46);
    // There is nothing to step to before the first track, so both steps start disabled.
    Изображение4->setEnabled(false);
    Изображение8->setEnabled(false);

    // The controls that take the focus are made in their tab order, which Qt's focus chain follows.
    Slider5 = new QSlider(Qt::Horizontal, this);
    Slider5->setObjectName(QStringLiteral("Slider5"));
    Slider5->setGeometry(240, 16, 97, 17);
    Slider5->setRange(0, 10);
    Slider5->setSingleStep(1);
    Slider5->setPageStep(5);
    Slider5->setValue(0);
    Slider5->setToolTip(QStringLiteral("General Volume"));
    Slider5->setFocusPolicy(Qt::StrongFocus);

    list1 = new ListBox(this);
    list1->setObjectName(QStringLiteral("list1"));
    list1->setGeometry(8, 80, 333, 130);
    list1->setFont(arial(13));
    setColours(*list1, QPalette::Base, appWorkspaceColour(), QPalette::Text, captionTextColour());

    Текст2 = new QLineEdit(QStringLiteral("25"), this);
    Текст2->setObjectName(QStringLiteral("Текст2"));
    Текст2->setGeometry(288, 48, 33, 19);
    Текст2->setAlignment(Qt::AlignCenter);
    // The box has no length limit of its own.
    Текст2->setMaxLength(std::numeric_limits<int>::max());
    // The preferred text is the palette's Base colour on its Dark. A dark theme can bring those
    // two close together, which is the case readableTextOn catches.
    setColours(*Текст2, QPalette::Base, appWorkspaceColour(), QPalette::Text,
        readableTextOn(appWorkspaceColour(), windowColour(), QApplication::palette()));

    UpDown2 = new SpinControl(this);
    UpDown2->setObjectName(QStringLiteral("UpDown2"));
    UpDown2->setGeometry(320, 48, 16, 19);

    // Deck 1 is made before deck 2, so deck 2's panel ends up on top of the shared place.
    MediaPlayer1 = services.makeDeck(this);
    placeDeckPanel(*MediaPlayer1, "MediaPlayer1");
    Slider1 = makeFader(this, "Slider1", QRect(376, 120, 42, 89));
    Slider2 = makeFader(this, "Slider2", QRect(352, 120, 34, 89));
    MediaPlayer2 = services.makeDeck(this);
    placeDeckPanel(*MediaPlayer2, "MediaPlayer2");

    Комманда1 = new QPushButton(QStringLiteral("x"), this);
    Комманда1->setObjectName(QStringLiteral("Комманда1"));
    Комманда1->setGeometry(336, 0, 17, 17);
    Комманда1->setFont(arial(11));
}

// Must run after the transport exists and before anyone else connects to the buttons: Qt calls
// handlers in the order they were connected, and later listeners count on the command being done.
void Форма1::wireEvents()
{
    bindFaderToDeck(*Slider1, *MediaPlayer1);
    bindFaderToDeck(*Slider2, *MediaPlayer2);
    bindMasterSlider(*Slider5, blsMMVolume1);

    const std::pair<ImageButton *, void (Форма1::*)()> commands[] = {
        {Изображение2, &Форма1::Изображение2_Click},
        {Изображение1, &Форма1::Изображение1_Click},
        {Изображение3, &Форма1::Изображение3_Click},
        {Изображение4, &Форма1::Изображение4_Click},
        {Изображение6, &Форма1::Изображение6_Click},
        {Изображение5, &Форма1::Изображение5_Click},
        {Изображение8, &Форма1::Изображение8_Click},
    };
    for (const auto &[button, command] : commands) {
        // The init capture is needed because a structured binding cannot be captured by its plain
        // name before C++20.
        QObject::connect(
            button, &ImageButton::Click, this, [this, command = command] { (this->*command)(); });
    }
    // The panels' play, pause and stop are the player's own.
    for (Deck *deck : {MediaPlayer1.get(), MediaPlayer2.get()}) {
        // The lambdas look up m_transport when called. Only the seek passes its deck on, as the
        // other three requests concern the player as a whole.
        deck->setPanelRequests({[this] { m_transport->playFromPanel(); },
            [this] { m_transport->pause(); }, [this] { m_transport->stopFromPanel(); },
            [this, deck] { m_transport->seekedFromPanel(*deck); }});
    }
    QObject::connect(Комманда1, &QPushButton::clicked, this, [this] { Комманда1_Click(); });
    // The number lives only in the text box: each step reads the text, changes it by delta and
    // writes it back, so typed and stepped values cannot drift apart.
    QObject::connect(UpDown2, &SpinControl::stepped, this,
        [this](int delta) { Текст2->setText(stepWholeNumber(Текст2->text(), delta)); });
}

// The starting state, laid over what createControls set: the panel colours are replaced, Stop is
// disabled since nothing plays yet, the master level goes from 0 to 2, and deck 1 becomes the
// current one.
void Форма1::Load()
{
    setColours(*Метка1, QPalette::Window, kPanelBlue, QPalette::WindowText, highlightTextColour());
    Форма2->setFillColor(kPanelBlue);
    Форма2->setBorderColor(kPanelBlue);
    Изображение6->setEnabled(false);
    setWindowTitle(kTitle);
    // A value written by the program applies nothing by itself: the level is applied just below.
    Slider5->setValue(2);
    applyMasterLevel(*Slider5, blsMMVolume1);
    whichplayer = 1;
}

// Centres within the area left free by desktop panels: on a free area of 1920 x 1040 at the
// origin, the window goes to 785, 395. Without a screen it keeps its position and is still shown.
void Форма1::showCentred()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect available = screen->availableGeometry();
        move(available.x() + (available.width() - width()) / 2,
            available.y() + (available.height() - height()) / 2);
    }
    // The taskbar hint is given before the window is first shown.
    keepOutOfTaskbar(*this);
    show();
    activateWindow();
    // The focus is set last, once the window is shown and has asked to be activated.
    Slider5->setFocus(Qt::OtherFocusReason);
}

void Форма1::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

// Unless the enter event is accepted, Qt delivers neither moves nor the drop. Addresses that are
// not local files leave the drag refused.
void Форма1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localFiles(event->mimeData()->urls()).isEmpty()) {
        event->acceptProposedAction();
    }
}

// Repeats the test of the enter event, so the answer stays the same while the drag moves across
// the window.
void Форма1::dragMoveEvent(QDragMoveEvent *event)
{
    if (!localFiles(event->mimeData()->urls()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void Форма1::dropEvent(QDropEvent *event)
{
    const QStringList files = localFiles(event->mimeData()->urls());
    if (!files.isEmpty()) {
        // Only appends, without pressing Play. Paths that name no file are skipped without a
        // message, as the returned list is not used.
        appendFiles(*m_playlist, files);
        event->acceptProposedAction();
    }
}

void Форма1::DJ_nav()
{
    m_engine->DJ_nav();
}

// The engine goes first, so the display is brought up to date with the state this tick leaves
// behind.
void Форма1::Часы1_Timer()
{
    DJ_nav();
    m_engine->showCurrentDeck();
}

void Форма1::Изображение2_Click()
{
    addEntryFromDialog(*m_playlist, CommonDialog1);
}

void Форма1::Изображение1_Click()
{
    removeSelectedEntry(*m_controls, *m_transport);
}

// Deals with the player before emptying the list, and tests for a pause first, since a paused
// player is stopped here and now while a playing one is only marked to stop.
void Форма1::Изображение3_Click()
{
    // A paused player has nothing left to resume: Clear ends the pause by stopping it, where
    // a playing one plays on until the engine stops it at the next tick, whatever is added
    // before then.
    if (m_transport->isPaused()) {
        m_transport->Stop();
    } else if (m_controls->isPlaying()) {
        stopDue = true;
    }
    clearEntries(*m_playlist);
}

void Форма1::Изображение4_Click()
{
    m_transport->Previous();
}

void Форма1::Изображение6_Click()
{
    m_transport->Stop();
}

void Форма1::Изображение5_Click()
{
    m_transport->Play();
}

void Форма1::Изображение8_Click()
{
    m_transport->Next();
}

void Форма1::Комманда1_Click()
{
    // Ends the program at once: no question, nothing saved, no further handler of the window.
    QCoreApplication::exit(0);
}
