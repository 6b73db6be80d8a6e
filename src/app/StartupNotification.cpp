/*
 * Ends the launcher's feedback for a start whose id or token was handed over. CompleteStartup puts
 * a token into the environment on Wayland; on X11 it passes the id to removeOnX11, which marks the
 * window with it and broadcasts the pieces built by StartupRemoveMessages through the root window.
 * The X11 connection belongs to Qt and is only borrowed.
 */
#include "app/StartupNotification.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace {

// Blocks for a server round trip; the 0 creates a missing atom, and a failed request gives
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

void removeOnX11(xcb_connection_t* c, QWidget* window, const QByteArray& startupId) {
    const xcb_atom_t begin = atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(c, "_NET_STARTUP_INFO");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t idProperty = atom(c, "_NET_STARTUP_ID");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen || begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    // The window that answers the start carries its id, so that the desktop ties the two.
    if (window && window->windowHandle() && idProperty != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), idProperty,
                            utf8, 8, uint32_t(startupId.size()), startupId.constData());
    bool first = true;
    for (const QByteArray& piece : StartupRemoveMessages(startupId)) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 8;
        e.window = screen->root;
        e.type = first ? begin : more;
        // Fits because every piece is exactly 20 bytes, the size of data8.
        std::memcpy(e.data.data8, piece.constData(), size_t(piece.size()));
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&e));
        first = false;
    }
    // xcb only queues requests, and no reply is awaited here that would push them out.
    xcb_flush(c);
}

} // namespace

QList<QByteArray> StartupRemoveMessages(const QByteArray& startupId) {
    QByteArray value = startupId;
    // Backslashes go first: a"b becomes a\"b, while the other order would double the backslash
    // just added for the quote.
    value.replace('\\', "\\\\").replace('"', "\\\"");
    QByteArray message = "remove: ID=\"" + value + '"';
    message.append('\0'); // the end of the message is its NUL
    QList<QByteArray> pieces;
    // A 7-character id without escapes makes 21 bytes with the NUL, so two pieces, the second all
    // zeros.
    for (qsizetype at = 0; at < message.size(); at += 20) {
        QByteArray piece = message.mid(at, 20);
        piece.resize(20, '\0');
        pieces.append(piece);
    }
    return pieces;
}

void CompleteStartup(QWidget* window, const QByteArray& startupId,
                     const QByteArray& activationToken) {
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(u"wayland")) {
        // Qt's Wayland windows ask for activation with the token that this holds.
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    }
    if (startupId.isEmpty())
        return;
    // Null when Qt does not run on X11, so the id is then ignored.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        removeOnX11(x11->connection(), window, startupId);
}
