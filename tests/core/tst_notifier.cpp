#include "core/notifier.h"

#include <QTest>

#include <memory>
#include <optional>
#include <vector>

using namespace pelmora;

class TestNotifier : public QObject {
  Q_OBJECT

 private slots:
  // A listener hears while its subscription lives, also after the subscription moved,
  // and never after it ended.
  void listenerHearsWhileItsSubscriptionLives() {
    WritableNotifier<int> notifier(0);
    std::vector<std::pair<int, int>> heard;
    std::optional<Subscription> held = notifier.listen([&](int previous, int next) { heard.push_back({previous, next}); });
    notifier.setState(1);
    notifier.setState(1);  // unchanged: nobody hears
    Subscription moved = std::move(*held);
    held.reset();
    notifier.setState(2);
    moved.reset();
    QVERIFY(!moved);
    notifier.setState(3);
    QCOMPARE(heard, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
  }

  // A listener that ends another's subscription while a change is told: the other one
  // hears nothing of that change.
  void subscriptionEndedDuringAChangeHearsNoMore() {
    WritableNotifier<int> notifier(0);
    int secondHeard = 0;
    Subscription second;
    const Subscription first = notifier.listen([&](int, int) { second.reset(); });
    second = notifier.listen([&](int, int) { ++secondHeard; });
    notifier.setState(1);
    notifier.setState(2);
    QCOMPARE(secondHeard, 0);
  }

  // A subscription that outlives its notifier ends as nothing.
  void subscriptionOutlivingItsNotifierEndsQuietly() {
    auto notifier = std::make_unique<WritableNotifier<int>>(0);
    int heard = 0;
    Subscription subscription = notifier->listen([&](int, int) { ++heard; });
    notifier->setState(1);
    notifier.reset();
    subscription.reset();
    QCOMPARE(heard, 1);
  }
};

QTEST_APPLESS_MAIN(TestNotifier)
#include "tst_notifier.moc"
