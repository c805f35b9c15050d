/*
 * Asks the X11 window manager to leave a window off the taskbar by adding one atom to the window's
 * state property. Without an xcb connection or either atom, it leaves the window alone.
 */
#include "TaskbarHint.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace {
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The 0 lets the server create a name it does not know yet.
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t atom = reply->atom;
    // The caller owns an xcb reply and must free it.
    free(reply);
    return atom;
}
} // namespace

void keepOutOfTaskbar(QWidget &window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) {
        return;
    }
    // Qt sets no _NET_WM_STATE of its own before mapping, and keeps what is appended here.
    const auto id = static_cast<xcb_window_t>(window.winId());
    // winId() creates the native window if needed, so the property can be set before showing.
    xcb_change_property(
        connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
    // Requests are only buffered until flushed.
    xcb_flush(connection);
}
