/*
 * Checks how the inbox's selection mode starts, changes and ends over a short list of ids. Each
 * test builds its own Fixture, which hands the selection its shown ids and records its signals;
 * the test then drives the selection directly and compares ids, counts and the on/off values
 * reported. No view takes part: show() stands for the list changing, by replacing the ids and then
 * telling the selection about it.
 */
#include "ui/inbox/inbox_selection.h"

#include <QSignalSpy>
#include <QTest>

using namespace pelmora;

class TestInboxSelection : public QObject {
  Q_OBJECT

  struct Fixture {
    // Declared before the spies because they connect to it while they are being constructed.
    InboxSelection selection;
    QSignalSpy modes{&selection, &InboxSelection::activeChanged};
    QSignalSpy entered{&selection, &InboxSelection::entered};
    QStringList shown{"a", "b", "c"};
    Fixture() {
      // The callback captures this, so a Fixture has to stay at the address where it was built.
      selection.setShownIds([this] { return shown; });
      show({"a", "b", "c"});
    }
    // The views now show `ids`; those they showed before and no longer are gone.
    void show(const QStringList& ids, const QStringList& gone = {}) {
      // Replaced before the call below, so that a read through the callback during it gets the new
      // ids.
      shown = ids;
      selection.shownChanged(static_cast<int>(ids.size()), gone);
    }
    // Gives the values of activeChanged in order: {true, false} means one start and one end, with
    // no repeated signal between.
    QList<bool> reported() const {
      QList<bool> result;
      for (const QList<QVariant>& call : modes) result << call.at(0).toBool();
      return result;
    }
  };

 private slots:
  void longPressStartsWithThatEntry() {
    Fixture f;
    f.selection.enter("b");
    QVERIFY(f.selection.active());
    QCOMPARE(f.selection.selectedIds(), QStringList{"b"});
    QCOMPARE(f.selection.shownSelectedCount(), 1);
    QCOMPARE(f.selection.shownTotalCount(), 3);
    QCOMPARE(f.reported(), QList<bool>{true});
    QCOMPARE(f.entered.count(), 1);
  }

  void keepsIdsInSelectionOrder() {
    Fixture f;
    f.selection.enter();
    f.selection.toggle("c");
    f.selection.add("a");
    // "c" is already selected, so adding it again must neither duplicate it nor move it behind
    // "a".
    f.selection.add("c");
    QCOMPARE(f.selection.selectedIds(), (QStringList{"c", "a"}));
  }

  void tappingTheLastSelectedEndsTheModeAndFreezesTheCounts() {
    Fixture f;
    f.selection.enter("a");
    f.selection.toggle("a");
    QVERIFY(!f.selection.active());
    QVERIFY(f.selection.selectedIds().isEmpty());
    // The bar fades out still showing what it showed.
    QCOMPARE(f.selection.shownSelectedCount(), 1);
    // The list shrinks from 3 to 1 after the mode has ended, yet the total must stay at the frozen
    // 3.
    f.show({"a"}, {"b", "c"});
    QCOMPARE(f.selection.shownTotalCount(), 3);
    QCOMPARE(f.reported(), (QList<bool>{true, false}));
  }

  void selectAllIsOfferedUntilEverythingIsSelected() {
    Fixture f;
    f.selection.enter("a");
    QVERIFY(f.selection.canSelectAll());
    f.selection.selectAll();
    QCOMPARE(f.selection.selectedIds(), (QStringList{"a", "b", "c"}));
    QVERIFY(!f.selection.canSelectAll());
  }

  void invertTakesTheOthersInListOrder() {
    Fixture f;
    f.selection.enter("b");
    f.selection.invert();
    QCOMPARE(f.selection.selectedIds(), (QStringList{"a", "c"}));
    QVERIFY(f.selection.active());
  }

  void invertOfEverythingEndsTheMode() {
    Fixture f;
    f.selection.enter();
    f.selection.selectAll();
    // With a, b and c all selected the inverse is empty, which ends the mode just as untapping the
    // last entry does.
    f.selection.invert();
    QVERIFY(!f.selection.active());
    QVERIFY(f.selection.selectedIds().isEmpty());
    QCOMPARE(f.reported(), (QList<bool>{true, false}));
  }

  void exitEndsOnceAndOnlyWhenOn() {
    Fixture f;
    f.selection.exit();
    QVERIFY(f.modes.isEmpty());
    f.selection.enter("a");
    f.selection.exit();
    f.selection.exit();
    QCOMPARE(f.reported(), (QList<bool>{true, false}));
  }

  void selectButtonStartsWithNothingSelected() {
    Fixture f;
    f.selection.enter();
    QVERIFY(f.selection.active());
    QCOMPARE(f.selection.selectedCount(), 0);
    QCOMPARE(f.selection.shownSelectedCount(), 0);
  }

  void notesSelectedEntriesThatAreNoLongerShown() {
    Fixture f;
    f.selection.enter("b");
    QVERIFY(!f.selection.holdsHiddenIds());
    // "b" stays selected although it has left the list, which is what makes it a hidden id until
    // exit() drops it.
    f.show({"a", "c"}, {"b"});
    QVERIFY(f.selection.holdsHiddenIds());
    f.selection.exit();
    QVERIFY(!f.selection.holdsHiddenIds());
  }

  void countsFollowTheListWhileOn() {
    Fixture f;
    f.selection.enter("a");
    f.show({"a", "b", "c", "d"});
    QCOMPARE(f.selection.shownTotalCount(), 4);
  }
};

QTEST_GUILESS_MAIN(TestInboxSelection)
#include "tst_inbox_selection.moc"
