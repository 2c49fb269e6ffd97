/*
 * Writes the theme variant as a text property on the X11 window, where the window manager can read
 * it. Without an X11 connection, or when an atom cannot be had, it returns without a change.
 */
#include "platform/window_frame.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace pelmora {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
  // The 0 lets the server create an atom that does not exist yet, instead of answering with none.
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, name.size(), name.constData());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  // xcb allocates the reply with malloc and leaves freeing it to the caller.
  std::free(reply);
  return atom;
}

}  // namespace

void setWindowFrameDark(QWindow& window, bool dark) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  const xcb_atom_t variant = internAtom(connection, QByteArrayLiteral("_GTK_THEME_VARIANT"));
  const xcb_atom_t utf8 = internAtom(connection, QByteArrayLiteral("UTF8_STRING"));
  if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  const QByteArray value = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
  // Replacing keeps a single value across repeated theme changes. The 8 is the bits per element,
  // so the length counts bytes.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), variant, utf8,
                      8, value.size(), value.constData());
  // No reply is awaited, so without the flush the request could stay in the output buffer.
  xcb_flush(connection);
}

}  // namespace pelmora
