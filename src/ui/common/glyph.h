/*
 * Offers icon characters to QML from a single list of names and code points. A second macro is
 * applied to each pair in the list and turns it into a constant property with a static getter on a
 * singleton, so a new icon needs just one new entry. The object keeps no state: a getter builds
 * its text from the code point at each call. The characters show as icons only in a label that
 * uses the font family named by the same singleton.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pelmora {

// Glyphs of the Material Icons font (Debian's fonts-material-design-icons-iconfont),
// chosen by meaning: the font's code points differ from other builds of the set.
#define PELMORA_GLYPHS(X)                                                                   \
  X(error, 0xE000) X(info, 0xE88E) X(close, 0xE5CD) X(cancel, 0xE5C9) X(menu, 0xE5D2)      \
  X(settings, 0xE8B8) X(inbox, 0xE156) X(send, 0xE163) X(devices, 0xE1B1)                  \
  X(about, 0xE88F) X(restart, 0xE5D5) X(add, 0xE145) X(edit, 0xE3C9)                       \
  X(chevronForward, 0xE5CC) X(back, 0xE5C4) X(scan, 0xF04E) X(more, 0xE5D3)                \
  X(gridView, 0xE9B0) X(listView, 0xE8EF) X(file, 0xE24D) X(image, 0xE3F4)                 \
  X(video, 0xE02C) X(camera, 0xE412) X(audio, 0xE3A1) X(check, 0xE5CA)                     \
  X(deleteItem, 0xE872) X(copy, 0xE14D) X(clear, 0xE14C) X(upload, 0xE2C6)                 \
  X(download, 0xE2C4) X(share, 0xE80D) X(lock, 0xE897) X(lockOpen, 0xE898)                 \
  X(folder, 0xE2C7) X(language, 0xE894) X(palette, 0xE40A) X(darkMode, 0xE51C)             \
  X(lightMode, 0xE518) X(systemMode, 0xE1AB) X(visible, 0xE8F4) X(hidden, 0xE8F5)          \
  X(help, 0xE8FD) X(link, 0xE157) X(wifi, 0xE63E) X(phone, 0xE324) X(desktop, 0xE30C)      \
  X(web, 0xE051) X(terminal, 0xEB8E) X(server, 0xE875) X(history, 0xE889)                  \
  X(expandMore, 0xE5CF) X(expandLess, 0xE5CE) X(dragHandle, 0xE25D) X(favorite, 0xE87D)    \
  X(photoLibrary, 0xE413) X(videoLibrary, 0xE04A) X(selectAll, 0xE162) X(doneAll, 0xE877)  \
  X(power, 0xE8AC)                                                                         \
  X(android, 0xE859) X(phoneIphone, 0xE325) X(laptopMac, 0xE320) X(computer, 0xE30A)    \
  X(devicesOther, 0xE337) X(sensors, 0xE51E) X(brokenImage, 0xE3AD) X(checkBox, 0xE834) \
  X(checkBoxBlank, 0xE835) X(filter, 0xEF4F) X(arrowForward, 0xE5C8) X(moreVertical, 0xE5D4)   \
  X(article, 0xEF42) X(uploadFile, 0xE9FC) X(handshake, 0xEBCB) X(moveToInbox, 0xE168)   \
  X(search, 0xE8B6) X(brightness, 0xE3AB)

// Turns X(close, 0xE5CD) into a property "close" and a static close() that returns the single
// character U+E5CD. The name becomes a C++ function, so it cannot be a keyword such as delete. The
// code point must fit one UTF-16 unit; the cast would cut off anything above 0xFFFF. Access
// returns to private after each getter, so members that follow the list need their own access
// label.
#define PELMORA_GLYPH_PROPERTY(name, codePoint)                                \
  Q_PROPERTY(QString name READ name CONSTANT)                                  \
 public:                                                                       \
  static QString name() { return QString(QChar(char16_t(codePoint))); }        \
                                                                               \
 private:

// Icon glyphs by meaning, as one-character texts for a label in `fontFamily`.
class Glyph : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
  PELMORA_GLYPHS(PELMORA_GLYPH_PROPERTY)

 public:
  using QObject::QObject;
  static QString fontFamily();
};

#undef PELMORA_GLYPH_PROPERTY

}  // namespace pelmora
