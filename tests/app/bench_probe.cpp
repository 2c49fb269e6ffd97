// A probe for `tools/bench program`, loaded into the real pelmora with LD_PRELOAD; never
// linked into the program, which reads no configuration from its environment. The probe
// alone reads BENCH_PROBE_DIR, a folder holding:
//   commands  a FIFO the bench writes lines to, one command each:
//     press NAME        runs the press action of the accessible named NAME (a shown one
//                       first), as a screen reader or a tap would
//     drop PATH         drops PATH (a file or folder) on the home page, as a drag from a
//                       file manager ends (the page model's drop)
//     shown NAME        waits until an accessible named NAME shows and one more frame is
//                       drawn, up to 60 s
//     press-shown PRESS WAIT   the two, timed from the press
//     stall-reset       forgets the worst event-loop lateness so far
//     stall             tells the worst lateness since the last reset
//     frames            tells how many frames were drawn since the last stall-reset,
//                       and the milliseconds spent drawing them (from the window's
//                       update request, so with the polish of its items, to the swap),
//                       and writes each of them to the file "frames": "<start s> <ms>
//                       <polish ms> <sync ms> <render ms>" a line, on the monotonic
//                       clock (the rest of a frame is handing it to the screen)
//     turns             writes each lateness of over 20 ms since the last stall-reset to
//                       the file "turns": "since <s>" (the reset), then one
//                       "<start s> <end s> <ms>" a line, on the monotonic clock (that of
//                       perf's -k monotonic), to find what ran in them
//     names             writes every named accessible to the file "names", one
//                       "name<TAB>shown|hidden" a line
//     heap NAME         writes the allocator's state (malloc_info) to the file NAME.xml
//                       and tells the KiB its blocks in use hold and the KiB it holds
//                       from the system
//   answers   where it appends one line per command, with the milliseconds since the
//             epoch first: "<ms> pressed NAME", "<ms> missing NAME", "<ms> dropped",
//             "<ms> shown NAME <ms taken>", "<ms> stall <worst ms>", "<ms> frames <n> <ms drawing>", "<ms> names", "<ms> heap <in use> <held>",
//             "<ms> turns <n>", and once
//             "<ms> frame" when the first window has drawn its first frame.
// Names compare without the directional isolate marks (U+2066 to U+2069) that keep a
// peer's texts in their own direction, as a reader speaks them.
// Names with spaces are given whole: press-shown takes its two names split at a tab.
// The lateness is that of a 10 ms timer on the main thread: how long the event loop
// could not run anything else, the stall a user sees as a frozen window.

#include <QAccessible>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <cstdio>

#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <numeric>
#include <vector>

namespace {

class Probe : public QObject {
 public:
  explicit Probe(const QString& folder) : folder_(folder) {
    // Read and write, so the FIFO never reports an end while no writer is open.
    fd_ = ::open(QFile::encodeName(folder + QStringLiteral("/commands")).constData(), O_RDWR | O_NONBLOCK);
    if (fd_ >= 0) {
      commands_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
      connect(commands_, &QSocketNotifier::activated, this, &Probe::readCommands);
    }
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(kTickMs);
    connect(&ticker_, &QTimer::timeout, this, &Probe::tick);
    ticker_.start();
    sinceTick_.start();
    // The window comes after the program's start-up; look for it until it is there.
    windowLookout_.setInterval(5);
    connect(&windowLookout_, &QTimer::timeout, this, &Probe::watchForWindow);
    windowLookout_.start();
  }

 private:
  static constexpr int kTickMs = 10;
  static constexpr int kShownWaitMs = 300000;
  // Below the bench's goal, so the turns that come near it are told as well.
  static constexpr int kLongTurnMs = 20;

  struct LongTurn {
    double endSeconds;
    qint64 lateMs;
  };

  struct FrameTime {
    double startSeconds;
    qint64 ns;
    qint64 polishNs;
    qint64 syncNs;
    qint64 renderNs;
  };

  static double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
  }

  void tick() {
    const qint64 late = sinceTick_.elapsed() - kTickMs;
    sinceTick_.restart();
    if (late > worstLateMs_) worstLateMs_ = late;
    if (late > kLongTurnMs) longTurns_.push_back({monotonicSeconds(), late});
  }

  void writeTurns() const {
    QFile file(folder_ + QStringLiteral("/turns"));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QStringLiteral("since %1\n").arg(resetSeconds_, 0, 'f', 6).toUtf8());
    for (const LongTurn& turn : longTurns_) {
      file.write(QStringLiteral("%1 %2 %3\n")
                     .arg(turn.endSeconds - double(turn.lateMs) / 1000.0, 0, 'f', 6)
                     .arg(turn.endSeconds, 0, 'f', 6)
                     .arg(turn.lateMs)
                     .toUtf8());
    }
  }

  void writeFrames() const {
    QFile file(folder_ + QStringLiteral("/frames"));
    if (!file.open(QIODevice::WriteOnly)) return;
    for (const FrameTime& frame : frameTimes_) {
      file.write(QStringLiteral("%1 %2 %3 %4 %5\n")
                     .arg(frame.startSeconds, 0, 'f', 6)
                     .arg(double(frame.ns) / 1e6, 0, 'f', 3)
                     .arg(double(frame.polishNs) / 1e6, 0, 'f', 3)
                     .arg(double(frame.syncNs) / 1e6, 0, 'f', 3)
                     .arg(double(frame.renderNs) / 1e6, 0, 'f', 3)
                     .toUtf8());
    }
  }

  void answer(const QString& line) {
    QFile file(folder_ + QStringLiteral("/answers"));
    if (!file.open(QIODevice::Append)) return;
    file.write(QString::number(QDateTime::currentMSecsSinceEpoch()).toUtf8() + ' ' + line.toUtf8() + '\n');
  }

  QQuickWindow* window() const {
    for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
      if (auto* quick = qobject_cast<QQuickWindow*>(candidate)) return quick;
    }
    return nullptr;
  }

  void watchForWindow() {
    QQuickWindow* quick = window();
    if (!quick) return;
    windowLookout_.stop();
    quick->installEventFilter(this);
    connect(quick, &QQuickWindow::frameSwapped, this, &Probe::frameDrawn, Qt::DirectConnection);
    // The steps of a frame, each ending one of its parts.
    connect(quick, &QQuickWindow::afterAnimating, this, [this] { polishedNs_ = frameStep(); }, Qt::DirectConnection);
    connect(quick, &QQuickWindow::beforeRendering, this, [this] { syncedNs_ = frameStep(); }, Qt::DirectConnection);
    connect(quick, &QQuickWindow::afterRendering, this, [this] { renderedNs_ = frameStep(); }, Qt::DirectConnection);
  }

  qint64 frameStep() const { return frameClock_.isValid() ? frameClock_.nsecsElapsed() : 0; }

  // The window draws a frame while it handles its update request.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) frameClock_.start();
    return QObject::eventFilter(watched, event);
  }

  void frameDrawn() {
    if (!firstFrameTold_) {
      firstFrameTold_ = true;
      answer(QStringLiteral("frame"));
    }
    framesDrawn_ += 1;
    if (frameClock_.isValid()) {
      const qint64 ns = frameClock_.nsecsElapsed();
      frameTimes_.push_back({monotonicSeconds() - double(ns) / 1e9, ns, polishedNs_, syncedNs_ - polishedNs_,
                             renderedNs_ - syncedNs_});
      frameClock_.invalidate();
      polishedNs_ = syncedNs_ = renderedNs_ = 0;
    }
  }

  void readCommands() {
    char chunk[4096];
    const ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got <= 0) return;
    pending_.append(chunk, got);
    qsizetype end = 0;
    while ((end = pending_.indexOf('\n')) >= 0) {
      const QString line = QString::fromUtf8(pending_.left(end));
      pending_.remove(0, end + 1);
      run(line);
    }
  }

  void run(const QString& line) {
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("press")) {
      answer((press(rest) ? QStringLiteral("pressed ") : QStringLiteral("missing ")) + rest);
    } else if (verb == QLatin1String("drop")) {
      answer(drop(rest) ? QStringLiteral("dropped") : QStringLiteral("missing drop"));
    } else if (verb == QLatin1String("shown")) {
      waitShown(rest, QElapsedTimer());
    } else if (verb == QLatin1String("press-shown")) {
      QElapsedTimer clock;
      clock.start();
      const QString pressed = rest.section(QLatin1Char('\t'), 0, 0);
      if (!press(pressed)) {
        answer(QStringLiteral("missing ") + pressed);
        return;
      }
      waitShown(rest.section(QLatin1Char('\t'), 1), clock);
    } else if (verb == QLatin1String("stall-reset")) {
      worstLateMs_ = 0;
      longTurns_.clear();
      resetSeconds_ = monotonicSeconds();
      framesAtReset_ = framesDrawn_;
      frameTimes_.clear();
      answer(QStringLiteral("stall-reset"));
    } else if (verb == QLatin1String("names")) {
      writeNames();
      answer(QStringLiteral("names"));
    } else if (verb == QLatin1String("heap")) {
      answer(heap(rest));
    } else if (verb == QLatin1String("frames")) {
      writeFrames();
      const qint64 drawingNs = std::accumulate(frameTimes_.begin(), frameTimes_.end(), qint64(0),
                                               [](qint64 sum, const FrameTime& frame) { return sum + frame.ns; });
      answer(QStringLiteral("frames %1 %2").arg(framesDrawn_ - framesAtReset_).arg(drawingNs / 1000000));
    } else if (verb == QLatin1String("turns")) {
      writeTurns();
      answer(QStringLiteral("turns %1").arg(longTurns_.size()));
    } else if (verb == QLatin1String("stall")) {
      answer(QStringLiteral("stall %1").arg(worstLateMs_));
    }
  }

  QString heap(const QString& name) const {
    if (FILE* out = std::fopen(QFile::encodeName(folder_ + QLatin1Char('/') + name + QStringLiteral(".xml")).constData(), "w")) {
      malloc_info(0, out);
      std::fclose(out);
    }
    const struct mallinfo2 info = mallinfo2();
    return QStringLiteral("heap %1 %2").arg((info.uordblks + info.hblkhd) / 1024).arg((info.arena + info.hblkhd) / 1024);
  }

  // Depth first over the window's accessibles; a shown match before a hidden one.
  QAccessibleInterface* find(const QString& name) const {
    QQuickWindow* quick = window();
    if (!quick) return nullptr;
    QAccessibleInterface* hidden = nullptr;
    std::function<QAccessibleInterface*(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) -> QAccessibleInterface* {
      if (!node || !node->isValid()) return nullptr;
      if (spoken(node->text(QAccessible::Name)) == name) {
        if (shown(node)) return node;
        if (!hidden) hidden = node;
      }
      for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* found = walk(node->child(i))) return found;
      }
      return nullptr;
    };
    QAccessibleInterface* shown = walk(QAccessible::queryAccessibleInterface(quick));
    return shown ? shown : hidden;
  }

  static QString spoken(QString name) {
    name.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return name;
  }

  static bool shown(QAccessibleInterface* node) { return !node->state().invisible && !node->state().offscreen; }

  void writeNames() const {
    QFile file(folder_ + QStringLiteral("/names"));
    QQuickWindow* quick = window();
    if (!quick || !file.open(QIODevice::WriteOnly)) return;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
      if (!node || !node->isValid()) return;
      const QString name = node->text(QAccessible::Name);
      if (!name.isEmpty()) file.write((name + (shown(node) ? QStringLiteral("\tshown\n") : QStringLiteral("\thidden\n"))).toUtf8());
      for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(quick));
  }

  bool isShown(const QString& name) const {
    QAccessibleInterface* found = find(name);
    return found && shown(found);
  }

  bool press(const QString& name) const {
    QAccessibleInterface* found = find(name);
    if (!found || !found->actionInterface()) return false;
    QAccessibleActionInterface* actions = found->actionInterface();
    const QStringList names = actions->actionNames();
    if (names.isEmpty()) return false;
    actions->doAction(names.contains(QAccessibleActionInterface::pressAction()) ? QAccessibleActionInterface::pressAction()
                                                                              : names.first());
    return true;
  }

  // The home page's model: the object an item holds as "model" that takes drops.
  QObject* dropTarget() const {
    QQuickWindow* quick = window();
    if (!quick) return nullptr;
    std::function<QObject*(QQuickItem*)> walk = [&](QQuickItem* item) -> QObject* {
      const QVariant model = item->property("model");
      if (auto* object = model.value<QObject*>()) {
        if (object->metaObject()->indexOfMethod("drop(QList<QUrl>)") >= 0) return object;
      }
      for (QQuickItem* child : item->childItems()) {
        if (QObject* found = walk(child)) return found;
      }
      return nullptr;
    };
    return walk(quick->contentItem());
  }

  bool drop(const QString& path) const {
    QObject* target = dropTarget();
    if (!target) return false;
    return QMetaObject::invokeMethod(target, "drop", Q_ARG(QList<QUrl>, QList<QUrl>{QUrl::fromLocalFile(path)}));
  }

  // Checked again after each frame (and every 5 ms while nothing is drawn); told after
  // the frame that follows the name's showing, which is the one that shows it.
  void waitShown(const QString& name, QElapsedTimer clock) {
    if (!clock.isValid()) clock.start();
    auto* poll = new QTimer(this);
    poll->setInterval(5);
    auto framesAtShown = std::make_shared<qint64>(-1);
    connect(poll, &QTimer::timeout, this, [this, poll, name, clock, framesAtShown] {
      if (*framesAtShown < 0 && isShown(name)) {
        *framesAtShown = framesDrawn_;
        if (QQuickWindow* quick = window()) quick->update();
      }
      if (*framesAtShown >= 0 && framesDrawn_ > *framesAtShown) {
        answer(QStringLiteral("shown %1 %2").arg(name).arg(clock.elapsed()));
        poll->deleteLater();
        poll->stop();
      } else if (clock.elapsed() > kShownWaitMs) {
        answer(QStringLiteral("missing ") + name);
        poll->deleteLater();
        poll->stop();
      }
    });
    poll->start();
  }

  QString folder_;
  int fd_ = -1;
  QSocketNotifier* commands_ = nullptr;
  QByteArray pending_;
  QTimer ticker_;
  QElapsedTimer sinceTick_;
  qint64 worstLateMs_ = 0;
  std::vector<LongTurn> longTurns_;
  double resetSeconds_ = monotonicSeconds();
  qint64 framesAtReset_ = 0;
  QTimer windowLookout_;
  bool firstFrameTold_ = false;
  qint64 framesDrawn_ = 0;
  QElapsedTimer frameClock_;
  std::vector<FrameTime> frameTimes_;
  qint64 polishedNs_ = 0;
  qint64 syncedNs_ = 0;
  qint64 renderedNs_ = 0;
};

// Runs inside QCoreApplication's constructor, on the main thread.
void startProbe() {
  const QByteArray folder = qgetenv("BENCH_PROBE_DIR");
  if (folder.isEmpty()) return;
  new Probe(QString::fromLocal8Bit(folder));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
