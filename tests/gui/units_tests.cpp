// The display units: the unit table, every unit's format and parse tables, and the list model.
#include "harness/guitest.h"

#include "qt/ardlumeunits.h"

#include <limits>

// Each slot ending in _data supplies the rows for the test of the same name. No wallet or fixture
// is needed, since unit, amount and text are passed in with every call.
class UnitsTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unitTable_data();
    void unitTable();
    void formatAmount_data();
    void formatAmount();
    void parseAmount_data();
    void parseAmount();
    void parseReadsWhatFormatWrites();
    void listModel();
};

// For each known unit the factor is 10 to the power of its decimals, and integer digits and
// decimals add up to 16: 8 + 8, 11 + 5, 14 + 2.
void UnitsTests::unitTable_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<qint64>("factor");
    QTest::addColumn<int>("integerDigits");
    QTest::addColumn<int>("decimals");
    QTest::newRow("ZORV") << 0 << true << "ZORV"
                          << "Zorv" << qint64(100000000) << 8 << 8;
    QTest::newRow("mZORV") << 1 << true << "mZORV"
                           << "Zorvy (1 / 1,000)" << qint64(100000) << 11 << 5;
    QTest::newRow("uZORV") << 2 << true << QString::fromUtf8("\u03bcZORV") << "Zorvit (1 / 1,000,000)" << qint64(100)
                           << 14 << 2;
    QTest::newRow("unknown 3") << 3 << false << "???"
                               << "???" << qint64(100000000) << 0 << 0;
    QTest::newRow("unknown -1") << -1 << false << "???"
                                << "???" << qint64(100000000) << 0 << 0;
}

void UnitsTests::unitTable() {
    QFETCH(int, unit);
    QFETCH(bool, known);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(qint64, factor);
    QFETCH(int, integerDigits);
    QFETCH(int, decimals);
    QCOMPARE(ArdlumeUnits::isKnownUnit(unit), known);
    QCOMPARE(ArdlumeUnits::unitName(unit), name);
    QCOMPARE(ArdlumeUnits::unitDescription(unit), description);
    QCOMPARE(ArdlumeUnits::unitFactor(unit), factor);
    QCOMPARE(ArdlumeUnits::unitIntegerDigits(unit), integerDigits);
    QCOMPARE(ArdlumeUnits::unitDecimals(unit), decimals);
    // The order matters as well: listModel expects row n to be unit n.
    QCOMPARE(ArdlumeUnits::unitList(),
             (QList<ArdlumeUnits::Unit>{ArdlumeUnits::Zorv, ArdlumeUnits::MilliZorv, ArdlumeUnits::MicroZorv}));
}

void UnitsTests::formatAmount_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<int>("maxDecimals");
    QTest::addColumn<QString>("text");
    // The two ends of qint64 test the arithmetic: the magnitude of nMin is one more than nMax, so
    // it cannot be negated as a qint64.
    const qint64 nMax = std::numeric_limits<qint64>::max();
    const qint64 nMin = std::numeric_limits<qint64>::min();
    // ZORV
    QTest::newRow("1.50") << 0 << qint64(150000000) << false << 8 << "1.50";
    QTest::newRow("all eight decimals") << 0 << qint64(123456789) << false << 8 << "1.23456789";
    // At least two decimals are written, even when both are zero.
    QTest::newRow("whole coin keeps two zeros") << 0 << qint64(100000000) << false << 8 << "1.00";
    QTest::newRow("zero is never signed") << 0 << qint64(0) << true << 8 << "0.00";
    QTest::newRow("negative") << 0 << qint64(-5000000) << false << 8 << "-0.05";
    QTest::newRow("negative with plus flag") << 0 << qint64(-5000000) << true << 8 << "-0.05";
    QTest::newRow("plus") << 0 << qint64(5000000) << true << 8 << "+0.05";
    // Digits past the limit are dropped: 1.23456789 gives 1.23, and 0.999 in the next row gives
    // 0.99 where rounding would give 1.00.
    QTest::newRow("cut to two, not rounded") << 0 << qint64(123456789) << false << 2 << "1.23";
    QTest::newRow("cut 0.999 to two") << 0 << qint64(99900000) << false << 2 << "0.99";
    QTest::newRow("one base unit") << 0 << qint64(1) << false << 8 << "0.00000001";
    QTest::newRow("one base unit cut to two") << 0 << qint64(1) << false << 2 << "0.00";
    // Trailing zeros go only as far back as the second decimal: 1.01000000 becomes 1.01, while
    // 1.00000010 in the next row keeps the zeros inside and loses one.
    QTest::newRow("trailing zeros past two go") << 0 << qint64(101000000) << false << 8 << "1.01";
    QTest::newRow("inner zeros stay") << 0 << qint64(100000010) << false << 8 << "1.0000001";
    // 12345678900000 base units, an amount large enough for a separator to appear if the locale
    // were used.
    QTest::newRow("no group separators") << 0 << qint64(123456789) * 100000 << false << 8 << "123456.789";
    QTest::newRow("largest amount") << 0 << nMax << false << 8 << "92233720368.54775807";
    QTest::newRow("smallest amount") << 0 << nMin << false << 8 << "-92233720368.54775808";
    // mZORV
    QTest::newRow("mZORV 1000.00") << 1 << qint64(100000000) << false << 8 << "1000.00";
    // The limit of 8 is above what the unit has, so the unit's own five decimals apply.
    QTest::newRow("mZORV five decimals") << 1 << qint64(123456789) << false << 8 << "1234.56789";
    QTest::newRow("mZORV 0.5") << 1 << qint64(50000) << false << 8 << "0.50";
    // The whole part is zero and cannot carry the sign, so the minus has to be written separately.
    QTest::newRow("mZORV negative") << 1 << qint64(-1) << false << 8 << "-0.00001";
    // uZORV
    QTest::newRow("uZORV 0.01") << 2 << qint64(1) << false << 8 << "0.01";
    QTest::newRow("uZORV 1500000.00") << 2 << qint64(150000000) << false << 8 << "1500000.00";
    QTest::newRow("uZORV smallest amount") << 2 << nMin << false << 8 << "-92233720368547758.08";
    // unknown units
    QTest::newRow("unknown unit 3") << 3 << qint64(150000000) << false << 8 << "";
    // An unknown unit gives empty text, and the plus flag adds nothing to it.
    QTest::newRow("unknown unit -1") << -1 << qint64(1) << true << 8 << "";
}

void UnitsTests::formatAmount() {
    QFETCH(int, unit);
    QFETCH(qint64, amount);
    QFETCH(bool, plus);
    QFETCH(int, maxDecimals);
    QFETCH(QString, text);
    QCOMPARE(ArdlumeUnits::formatAmount(unit, amount, plus, maxDecimals), text);
    QCOMPARE(ArdlumeUnits::formatAmountWithUnit(unit, amount, plus, maxDecimals),
             text + QLatin1Char(' ') + ArdlumeUnits::unitName(unit));
}

void UnitsTests::parseAmount_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("amount");
    // ZORV
    QTest::newRow("1.5") << 0 << "1.5" << true << qint64(150000000);
    QTest::newRow(".5") << 0 << ".5" << true << qint64(50000000);
    QTest::newRow("5.") << 0 << "5." << true << qint64(500000000);
    QTest::newRow("whole") << 0 << "21" << true << qint64(2100000000);
    QTest::newRow("eight decimals") << 0 << "1.12345678" << true << qint64(112345678);
    // A decimal more than the unit has is refused, not rounded, even though 1.12345678 passes one
    // row above.
    QTest::newRow("nine decimals") << 0 << "1.123456789" << false << qint64(0);
    QTest::newRow("1.2.3") << 0 << "1.2.3" << false << qint64(0);
    QTest::newRow("decimal comma") << 0 << "1,5" << false << qint64(0);
    QTest::newRow("group separator") << 0 << "1,000.5" << false << qint64(0);
    QTest::newRow("negative") << 0 << "-1.5" << true << qint64(-150000000);
    // Integer digits and the unit's decimals may make 18 digits together, which always fits in a
    // qint64: 10 + 8 here, 13 + 5 for mZORV and 16 + 2 for uZORV. One more digit is refused.
    QTest::newRow("ten integer digits") << 0 << "1234567890" << true << qint64(123456789000000000);
    QTest::newRow("eleven integer digits") << 0 << "12345678901" << false << qint64(0);
    QTest::newRow("ten integer digits and decimals")
        << 0 << "9999999999.99999999" << true << qint64(999999999999999999);
    QTest::newRow("empty") << 0 << "" << false << qint64(0);
    // A side of the point may be empty, and here both are, which reads as zero; text with nothing
    // in it is refused.
    QTest::newRow("only a point is zero") << 0 << "." << true << qint64(0);
    QTest::newRow("letters") << 0 << "1.5e3" << false << qint64(0);
    QTest::newRow("hexadecimal") << 0 << "0x10" << false << qint64(0);
    // A sign is accepted only at the very front, so a fraction that would read as a number by
    // itself still fails.
    QTest::newRow("sign inside the fraction") << 0 << ".-5" << false << qint64(0);
    QTest::newRow("blank inside") << 0 << "1 .5" << false << qint64(0);
    QTest::newRow("fraction with a blank") << 0 << "1.5 " << false << qint64(0);
    // mZORV and uZORV
    QTest::newRow("mZORV 0.5") << 1 << "0.5" << true << qint64(50000);
    QTest::newRow("mZORV five decimals") << 1 << "1.00001" << true << qint64(100001);
    QTest::newRow("mZORV six decimals") << 1 << "1.000001" << false << qint64(0);
    QTest::newRow("mZORV thirteen integer digits") << 1 << "1234567890123" << true << qint64(123456789012300000);
    QTest::newRow("mZORV fourteen integer digits") << 1 << "12345678901234" << false << qint64(0);
    QTest::newRow("uZORV 0.01") << 2 << "0.01" << true << qint64(1);
    QTest::newRow("uZORV three decimals") << 2 << "0.001" << false << qint64(0);
    QTest::newRow("uZORV sixteen integer digits") << 2 << "1234567890123456" << true << qint64(123456789012345600);
    QTest::newRow("uZORV seventeen integer digits") << 2 << "12345678901234567" << false << qint64(0);
    // unknown units
    QTest::newRow("unknown unit") << 3 << "1.5" << false << qint64(0);
    QTest::newRow("negative unit") << -1 << "1" << false << qint64(0);
}

void UnitsTests::parseAmount() {
    QFETCH(int, unit);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, amount);
    // A value no row expects, so a successful parse that forgot to write its result would be
    // noticed. After a failure the content is not checked.
    qint64 nOut = -42;
    QCOMPARE(ArdlumeUnits::parseAmount(unit, text, &nOut), ok);
    if (ok) QCOMPARE(nOut, amount);
    // The output pointer may be null when only the verdict is wanted, and the verdict must be the
    // same.
    QCOMPARE(ArdlumeUnits::parseAmount(unit, text, nullptr), ok);
}

// What formatAmount writes with all the unit's decimals, parseAmount reads back to the same base units.
void UnitsTests::parseReadsWhatFormatWrites() {
    // Signs, carries around one coin and the largest amount of 18 digits. Longer amounts are left
    // out, because formatAmount can write them but parseAmount refuses their digit count in ZORV.
    const qint64 amounts[] = {0,
                              1,
                              99,
                              100,
                              12345,
                              99999999,
                              100000000,
                              123456789012,
                              -1,
                              -100000001,
                              999999999999999999,
                              -99999999999999999};
    for (ArdlumeUnits::Unit unit : ArdlumeUnits::unitList()) {
        for (qint64 nAmount : amounts) {
            // Eight decimals are enough for every unit, so nothing is cut; with a limit of 2, an
            // amount of 1 in ZORV would become 0.00 and read back as 0.
            const QString text = ArdlumeUnits::formatAmount(unit, nAmount, false, 8);
            qint64 nBack = 0;
            QVERIFY2(ArdlumeUnits::parseAmount(unit, text, &nBack), qPrintable(text));
            QCOMPARE(nBack, nAmount);
        }
    }
}

void UnitsTests::listModel() {
    ArdlumeUnits model;
    QCOMPARE(model.rowCount(), 3);
    // A flat list: an item has no rows beneath it.
    QCOMPARE(model.rowCount(model.index(0)), 0);
    const QStringList names{"ZORV", "mZORV", QString::fromUtf8("\u03bcZORV")};
    for (int nRow = 0; nRow < 3; nRow++) {
        const QModelIndex index = model.index(nRow);
        QCOMPARE(model.data(index, Qt::DisplayRole).toString(), names[nRow]);
        QCOMPARE(model.data(index, Qt::EditRole).toString(), names[nRow]);
        QCOMPARE(model.data(index, Qt::ToolTipRole).toString(), ArdlumeUnits::unitDescription(nRow));
        // The row number doubles as the unit's value, so a combo box over this model can hand the
        // unit back through UnitRole.
        QCOMPARE(model.data(index, ArdlumeUnits::UnitRole), QVariant(nRow));
        QVERIFY(!model.data(index, Qt::DecorationRole).isValid());
    }
    // Equal to Qt::UserRole, the first role number Qt leaves to applications.
    QCOMPARE(ArdlumeUnits::UnitRole, 256);
    // Row 3 is past the end, so data must answer with an invalid QVariant, as it must for an empty
    // index.
    QVERIFY(!model.data(model.index(3), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
}

// As Q_OBJECT is used in a .cpp, the moc output is included after the class it belongs to.
TOVALINT_GUI_TEST_MAIN(UnitsTests)
#include "units_tests.moc"
