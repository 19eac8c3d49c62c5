// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic behind the window's texts: the size field, the progress position,
// and the language variant that the locale picks.
#include <QTest>
#include <climits>
#include <cstdint>

#include "app/Language.h"
#include "app/ProgressPosition.h"
#include "app/SizeText.h"

using namespace vistorb;

Q_DECLARE_METATYPE(std::uint64_t)
Q_DECLARE_METATYPE(std::int64_t)
Q_DECLARE_METATYPE(vistorb::Language)

class FieldTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void sizeText_data() {
    QTest::addColumn<std::uint64_t>("byteCount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty file") << std::uint64_t{0} << "0.00 M";
    QTest::newRow("one mebibyte") << std::uint64_t{1'048'576} << "1.00 M";
    QTest::newRow("ten mebibytes") << std::uint64_t{10'485'760} << "10.00 M";
    QTest::newRow("1.5 million") << std::uint64_t{1'500'000} << "1.43 M";
    QTest::newRow("123 million") << std::uint64_t{123'456'789} << "117.74 M";
    // Above 4 GiB: the count is 64-bit before it becomes a float.
    QTest::newRow("above 4 GiB") << std::uint64_t{4'294'979'641} << "4096.01 M";
  }
  void sizeText() {
    QFETCH(std::uint64_t, byteCount);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(SizeText(byteCount)), expected);
  }

  void progressPosition_data() {
    QTest::addColumn<int>("framesProcessed");
    QTest::addColumn<int>("expectedFrameCount");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<std::int64_t>("position");
    QTest::newRow("estimate 0: bar kept") << 5 << 0 << false << std::int64_t{0};
    QTest::newRow("estimate 1: bar kept") << 5 << 1 << false << std::int64_t{0};
    QTest::newRow("start") << 0 << 2 << true << std::int64_t{0};
    QTest::newRow("a third, truncated") << 1 << 3 << true << std::int64_t{33};
    QTest::newRow("two thirds, truncated") << 2 << 3 << true << std::int64_t{66};
    QTest::newRow("just below the end") << 299 << 300 << true << std::int64_t{99};
    QTest::newRow("end") << 300 << 300 << true << std::int64_t{100};
    QTest::newRow("past the estimate, not clamped") << 15 << 10 << true << std::int64_t{150};
    QTest::newRow("largest counts") << INT_MAX << 2 << true << std::int64_t{107'374'182'350};
  }
  void progressPosition() {
    QFETCH(int, framesProcessed);
    QFETCH(int, expectedFrameCount);
    QFETCH(bool, shown);
    QFETCH(std::int64_t, position);
    const auto result = ProgressPosition(framesProcessed, expectedFrameCount);
    QCOMPARE(result.has_value(), shown);
    if (shown) QCOMPARE(*result, position);
  }

  void shownProgress_data() {
    QTest::addColumn<std::int64_t>("position");
    QTest::addColumn<int>("shown");
    QTest::newRow("empty") << std::int64_t{0} << 0;
    QTest::newRow("part") << std::int64_t{42} << 42;
    QTest::newRow("full") << std::int64_t{100} << 100;
    QTest::newRow("past full shows full") << std::int64_t{101} << 100;
    QTest::newRow("far past full") << std::int64_t{107'374'182'350} << 100;
  }
  void shownProgress() {
    QFETCH(std::int64_t, position);
    QFETCH(int, shown);
    QCOMPARE(ShownProgress(position), shown);
  }

  void languageFromLocale_data() {
    QTest::addColumn<QStringList>("values");  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    QTest::addColumn<Language>("language");
    QTest::newRow("nothing set") << QStringList{"", "", "", ""} << Language::English;
    QTest::newRow("C locale") << QStringList{"", "", "", "C.UTF-8"} << Language::English;
    QTest::newRow("LANG French") << QStringList{"", "", "", "fr_FR.UTF-8"} << Language::French;
    QTest::newRow("LANG German") << QStringList{"", "", "", "de_DE.UTF-8"} << Language::German;
    QTest::newRow("LANG Spanish") << QStringList{"", "", "", "es_ES.UTF-8"} << Language::Spanish;
    QTest::newRow("LC_MESSAGES before LANG")
        << QStringList{"", "", "de_AT.UTF-8", "fr_FR.UTF-8"} << Language::German;
    QTest::newRow("LC_ALL before LC_MESSAGES")
        << QStringList{"", "es_MX.UTF-8", "de_DE.UTF-8", ""} << Language::Spanish;
    QTest::newRow("LANGUAGE first")
        << QStringList{"fr:de", "de_DE.UTF-8", "", ""} << Language::French;
    QTest::newRow("other language wins as English")
        << QStringList{"it_IT.UTF-8", "", "", "de_DE.UTF-8"} << Language::English;
    QTest::newRow("English list before French")
        << QStringList{"en_GB:fr", "", "", ""} << Language::English;
  }
  void languageFromLocale() {
    QFETCH(QStringList, values);
    QFETCH(Language, language);
    std::array<std::string, 4> localeValues;
    for (std::size_t i = 0; i < localeValues.size(); ++i) {
      localeValues[i] = values[static_cast<int>(i)].toStdString();
    }
    QCOMPARE(LanguageFromLocale(localeValues), language);
  }

  void onlyGermanReportsIllegalInput() {
    QVERIFY(!TranscodeOptionsFor(Language::English).input.reportIllegalInputPath);
    QVERIFY(!TranscodeOptionsFor(Language::French).input.reportIllegalInputPath);
    QVERIFY(TranscodeOptionsFor(Language::German).input.reportIllegalInputPath);
    QVERIFY(!TranscodeOptionsFor(Language::Spanish).input.reportIllegalInputPath);
  }
};

QTEST_APPLESS_MAIN(FieldTextsTest)
#include "FieldTextsTest.moc"
