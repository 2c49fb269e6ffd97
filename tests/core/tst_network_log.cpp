/*
 * Checks that NetworkLogService keeps the newest 300 lines for its listeners while it also passes
 * each line on to the root log. init points the root listener at records_ and cleanup puts the
 * former one back, so every test and data row starts with no records. The tests then compare the
 * service's state, the notifications and the collected records.
 */
#include "core/logging/logger.h"
#include "core/network_log/network_log_service.h"

#include <QTest>

using namespace pelmora;

class NetworkLogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    records_.clear();
    // The lambda holds this test object, so it must not stay installed longer; cleanup runs after
    // a failed test too.
    previous_ = setRootLogListener([this](const LogRecord& record) { records_.push_back(record); });
  }

  void cleanup() { setRootLogListener(previous_); }

  void keepsTheNewest300InOrder_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("first");
    // The first line kept is lines - 300 + 1: with 301 lines it is 2, with 1000 it is 701.
    QTest::newRow("300") << 300 << 1;
    QTest::newRow("301 drops the first") << 301 << 2;
    QTest::newRow("600") << 600 << 301;
    QTest::newRow("601") << 601 << 302;
    QTest::newRow("1000") << 1000 << 701;
  }

  void keepsTheNewest300InOrder() {
    QFETCH(int, lines);
    QFETCH(int, first);
    NetworkLogService service;
    int notifications = 0;
    NetworkLogLines atLine450;  // a copy held on while more lines come
    const Subscription counting = service.listen([&](const auto&, const NetworkLogLines& next) {
      ++notifications;
      if (next.back().log == QStringLiteral("[TCP] line 450")) atLine450 = next;
    });
    for (int i = 1; i <= lines; ++i) service.log(QStringLiteral("[TCP] line %1").arg(i));
    if (lines >= 450) {
      QCOMPARE(atLine450.size(), std::size_t(300));
      QStringList held;
      for (const LogEntry& entry : atLine450) held << entry.log;
      QCOMPARE(held.front(), QStringLiteral("[TCP] line 151"));
      QCOMPARE(held.back(), QStringLiteral("[TCP] line 450"));
      QCOMPARE(held.size(), 300);
      QCOMPARE(held.at(150), QStringLiteral("[TCP] line 301"));
    }

    const auto& entries = service.state();
    QCOMPARE(entries.size(), std::size_t(300));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      QCOMPARE(entries[i].log, QStringLiteral("[TCP] line %1").arg(first + int(i)));
    }
    // Listeners are told once per line, also when the full list drops one and its size stays at
    // 300.
    QCOMPARE(notifications, lines);
    // Lines that dropped out of the list were still logged once each.
    QCOMPARE(records_.size(), std::size_t(lines));
    QCOMPARE(records_.front().loggerName, QStringLiteral("Network"));
    QCOMPARE(int(records_.front().level), int(LogLevel::info));
    QCOMPARE(records_.front().message, QStringLiteral("[TCP] line 1"));
  }

  void eachChannelWritesItsTag_data() {
    QTest::addColumn<NetworkLogChannel>("channel");
    QTest::addColumn<QString>("line");
    QTest::newRow("tcp") << NetworkLogChannel::tcp << QStringLiteral("[TCP] hello");
    QTest::newRow("udp") << NetworkLogChannel::udp << QStringLiteral("[UDP] hello");
    QTest::newRow("mdns") << NetworkLogChannel::mdns << QStringLiteral("[mDNS] hello");
    QTest::newRow("stats") << NetworkLogChannel::stats << QStringLiteral("[STATS] hello");
  }

  void eachChannelWritesItsTag() {
    QFETCH(NetworkLogChannel, channel);
    QFETCH(QString, line);
    NetworkLogService service;
    service.log(channel, QStringLiteral("hello"));
    // The channel's tag and a space go in front of the text, and the root log gets the same tagged
    // line.
    QCOMPARE(service.state().back().log, line);
    QCOMPARE(records_.back().message, line);
  }

  void logsEmptyTextAndClears() {
    NetworkLogService service;
    service.log(QString());
    // Empty text still makes an entry and a log record; it is not skipped.
    QCOMPARE(service.state().size(), std::size_t(1));
    QCOMPARE(service.state().front().log, QString());
    QCOMPARE(records_.back().message, QString());

    service.clear();
    QVERIFY(service.state().empty());
    QCOMPARE(records_.size(), std::size_t(1));  // clearing logs nothing
    service.log(QStringLiteral("[UDP] after"));
    QCOMPARE(service.state().size(), std::size_t(1));
    QVERIFY(service.state().front().timestamp.isValid());
  }

 private:
  std::vector<LogRecord> records_;
  LogListener previous_;
};

QTEST_GUILESS_MAIN(NetworkLogTest)
#include "tst_network_log.moc"
