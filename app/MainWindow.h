#pragma once

#include "Deck.h"
#include "MixerVariable.h"

#include <QWidget>
#include <memory>

class AutoMixEngine;
class FilledRectangle;
class ImageButton;
class ListBox;
class OpenFileDialog;
class PlaylistEntries;
class Playlist;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class SpinControl;
class Transport;
class VolumeComponent;
struct PlayerControls;

// What the window is built from, so the program runs it on real decks and the tests on fakes.
struct WindowServices
{
    DeckFactory makeDeck;
    VolumeComponent &volume;
    OpenFileDialog &fileDialog;
    // The folder of the skin pictures, beside the program.
    QString skinFolder;
};

// The program's only window: a frameless, skinned 350 x 250 mixer. It owns every control and the
// mixer state, and wires the controls' events to the commands.
class Форма1 : public QWidget
{
public:
    explicit Форма1(const WindowServices &services, QWidget *parent = nullptr);
    ~Форма1() override;

    // The form's own font, Arial 8.25 pt, which every control without a font of its own takes.
    static QFont formFont();

    // Centres the window on its screen and shows it with the focus on the master slider.
    void showCentred();

    // The auto-mix engine, run by every tick.
    void DJ_nav();
    // The tick of the window's timer.
    void Часы1_Timer();

    // Decks; their panels lie one above the other on the tab.
    std::unique_ptr<Deck> MediaPlayer1;
    std::unique_ptr<Deck> MediaPlayer2;

    FilledRectangle *Форма2;
    QLabel *Изображение9;
    QSlider *Slider5;
    QLabel *Метка1;
    QLineEdit *Текст2;
    SpinControl *UpDown2;
    ListBox *list1;
    QPushButton *Комманда1;
    ImageButton *Изображение2;
    ImageButton *Изображение1;
    ImageButton *Изображение3;
    ImageButton *Изображение4;
    ImageButton *Изображение6;
    ImageButton *Изображение5;
    ImageButton *Изображение8;
    QSlider *Slider1;
    QSlider *Slider2;
    QTimer *Часы1;
    OpenFileDialog &CommonDialog1;
    VolumeComponent &blsMMVolume1;

    // The mixer state.
    MixerVariable filnum;
    MixerVariable whichplayer;
    MixerVariable incrmode;
    // Entries passed over since the current track began, and whether the player stops at the
    // next tick (see PlayerControls).
    qint64 skipped = 0;
    bool stopDue = false;

    Playlist &playlist() const { return *m_playlist; }
    Transport &transport() const { return *m_transport; }

    // The commands of the image buttons, as their clicks run them.
    void Изображение2_Click();
    void Изображение1_Click();
    void Изображение3_Click();
    void Изображение4_Click();
    void Изображение6_Click();
    void Изображение5_Click();
    void Изображение8_Click();
    void Комманда1_Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Files dropped on the window are appended to the playlist in the order given.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createControls(const WindowServices &services);
    void wireEvents();
    void Load();

    QPixmap m_background;
    std::unique_ptr<Playlist> m_playlist;
    std::unique_ptr<PlayerControls> m_controls;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<AutoMixEngine> m_engine;
};
