/*
 * Checks the record layouts and the field rules without a window: field counts, widths and blank
 * records for each record kind, edit masks and the field kind read back from a mask, zero-filling
 * of numeric fields, hiragana to katakana, the half-width map, and the text-field rule. Each
 * data-driven slot reads the rows of its matching _data slot through QFETCH. The text rule is
 * checked twice, against fixed rows and against textRuleByStep on random input, so
 * ConvertFieldText and the step-by-step definition must agree in every case tried.
 */
#include "FieldNumber.h"
#include "RecordLayout.h"
#include "TextRuleSteps.h"
#include "U_CharConverter.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTest>

#include <numeric>

using namespace velmora;

namespace {

// A run of n zero digits, used to spell out the blank records of numeric fields in layouts_data
// and elsewhere.
QString zeros(int n)
{
    return QString(n, QLatin1Char('0'));
}

// A run of n ASCII spaces: the blank of a text field and the padding the text rule adds.
QString spaces(int n)
{
    return QString(n, QLatin1Char(' '));
}

// Shorthand so that the Japanese literals in the data rows are read as UTF-8.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Pairs each character of a wide text with its half-width result (one or two characters).
void addMappings(QHash<char16_t, QString> &map, const QString &wide, const QString &narrow, int width)
{
    // Each wide character needs exactly width narrow characters, or the mid() slices below would
    // pair the wrong characters; five characters at width 2 need ten.
    QCOMPARE(narrow.size(), wide.size() * width);
    // Character i gets narrow characters i*width up to i*width+width-1, so with width 2, ガ at
    // index 0 gets ｶﾞ at 0..1 and ギ at index 1 gets ｷﾞ at 2..3.
    for (qsizetype i = 0; i < wide.size(); ++i)
        map.insert(wide.at(i).unicode(), narrow.mid(i * width, width));
}

} // namespace

// The slots are declared here and defined below; QtTest runs each xxx() once for every row its
// xxx_data() adds.
class tst_Format : public QObject
{
    Q_OBJECT

  private slots:
    void layouts_data();
    void layouts();
    void editMasks_data();
    void editMasks();
    void fieldKindOfMask_data();
    void fieldKindOfMask();
    void customerNumberIsText();
    void numericRule_data();
    void numericRule();
    void hiraganaToKatakana_data();
    void hiraganaToKatakana();
    void textRule_data();
    void textRule();
    void halfWidthSweep();
    void halfWidthOfSequences_data();
    void halfWidthOfSequences();
    void withoutHalfWidthForm_data();
    void withoutHalfWidthForm();
    void textRuleMatchesSteps();
};

// Each blankLine spells out, field by field, the record that an empty row of that kind produces;
// every one adds up to 120 characters, for example the end record's '9' and 119 spaces.
void tst_Format::layouts_data()
{
    QTest::addColumn<RecordKind>("kind");
    QTest::addColumn<int>("fieldCount");
    QTest::addColumn<QString>("blankLine");

    QTest::newRow("header") << RecordKind::Header << 13
                            << QStringLiteral("1") + QStringLiteral("91") + QStringLiteral("0") + zeros(10) +
                                   spaces(40) + zeros(8) + spaces(15) + zeros(3) + spaces(15) +
                                   QStringLiteral("1") + zeros(7) + spaces(17);
    QTest::newRow("data") << RecordKind::Data << 14
                          << QStringLiteral("2") + zeros(4) + spaces(15) + zeros(3) + spaces(19) +
                                 QStringLiteral("1") + zeros(7) + spaces(30) + zeros(11) + spaces(20) +
                                 QStringLiteral("0") + spaces(8);
    QTest::newRow("trailer") << RecordKind::Trailer << 8 << QStringLiteral("8") + zeros(54) + spaces(65);
    QTest::newRow("end") << RecordKind::End << 2 << QStringLiteral("9") + spaces(119);
}

void tst_Format::layouts()
{
    QFETCH(RecordKind, kind);
    QFETCH(int, fieldCount);
    QFETCH(QString, blankLine);

    const RecordLayout &layout = layoutOf(kind);
    QCOMPARE(layout.kind, kind);
    QCOMPARE(layout.fieldCount(), fieldCount);
    QCOMPARE(layout.kinds.size(), layout.lengths.size());
    // The field lengths must add up to RecordLength, so a field that is added or widened without
    // another shrinking fails here.
    QCOMPARE(std::accumulate(layout.lengths.cbegin(), layout.lengths.cend(), 0), RecordLength);

    const QStringList titles = layout.titles();
    QCOMPARE(titles.size(), fieldCount);
    // Every kind starts and ends with the same two titles, whatever its field count.
    QCOMPARE(titles.first(), u8("ﾃﾞｰﾀ区分"));
    QCOMPARE(titles.last(), u8("ダミー"));
    for (const QString &title : titles)
        QVERIFY(!title.isEmpty() && !title.contains(QLatin1Char(' ')) && !title.contains(QLatin1Char('"')));

    const QStringList masks = layout.masks();
    QCOMPARE(masks.size(), fieldCount);
    // The mask built for each column must read back as that column's kind, which keeps masks() and
    // FieldKindOfMask in step.
    for (int c = 0; c < fieldCount; ++c)
        QCOMPARE(FieldKindOfMask(masks.at(c)), layout.kinds.at(c));

    // Every fixed value fills its whole field.
    for (const auto &[column, value] : layout.fixedValues)
        QCOMPARE(value.size(), layout.lengths.at(column));

    const QStringList cells = layout.blankRecord();
    QCOMPARE(cells.size(), fieldCount);
    for (int c = 0; c < fieldCount; ++c)
        QCOMPARE(cells.at(c).size(), layout.lengths.at(c));
    QCOMPARE(cells.join(QString()), blankLine);
    QCOMPARE(blankLine.size(), RecordLength);
    // BlankCells works from the masks and lengths alone, so the one-character first field comes
    // out as "0"; blankRecord instead uses the layout's fixed values, which give the header its
    // leading "1".
    QCOMPARE(BlankCells(masks, layout.lengths).first(), QStringLiteral("0"));
}

void tst_Format::editMasks_data()
{
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("mask");

    // A numeric mask is one '0' per digit and a text mask is '>' followed by one 'c' per
    // character, each followed by ";1; "; length 4 gives "0000;1; ".
    QTest::newRow("numeric 1") << FieldKind::Numeric << 1 << QStringLiteral("0;1; ");
    QTest::newRow("numeric 4") << FieldKind::Numeric << 4 << QStringLiteral("0000;1; ");
    QTest::newRow("text 15") << FieldKind::Text << 15 << QStringLiteral(">ccccccccccccccc;1; ");
    // The end record's filler: '>' plus 119 'c' plus ";1; " makes 124 characters, which is checked
    // below.
    QTest::newRow("end filler") << FieldKind::Text << 119
                                << QLatin1Char('>') + QString(119, QLatin1Char('c')) + QStringLiteral(";1; ");
}

void tst_Format::editMasks()
{
    QFETCH(FieldKind, kind);
    QFETCH(int, length);
    QFETCH(QString, mask);

    QCOMPARE(BuildEditMask(kind, length), mask);
    QCOMPARE(FieldKindOfMask(mask), kind);
    // Only the 119-character row is also compared with the end layout's second column.
    if (length == 119) {
        QCOMPARE(mask.size(), 124);
        QCOMPARE(endLayout().masks().at(1), mask);
    }
}

void tst_Format::fieldKindOfMask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<FieldKind>("kind");

    // FieldKindOfMask looks only at the first character: '>' means text and anything else means
    // numeric, so "c>" reads as numeric.
    QTest::newRow("text") << QStringLiteral(">cc;1; ") << FieldKind::Text;
    QTest::newRow("numeric") << QStringLiteral("00;1; ") << FieldKind::Numeric;
    QTest::newRow("other first character") << QStringLiteral("c>;1; ") << FieldKind::Numeric;
}

void tst_Format::fieldKindOfMask()
{
    QFETCH(QString, mask);
    QFETCH(FieldKind, kind);

    QCOMPARE(FieldKindOfMask(mask), kind);
}

// Column 11 is text although its title names a number: its mask starts with '>' and its blank is
// 20 spaces rather than zeros. Column 5 is text as well, with a four-space blank.
void tst_Format::customerNumberIsText()
{
    const RecordLayout &data = dataLayout();
    QCOMPARE(data.titles().at(11), u8("顧客番号"));
    QCOMPARE(data.kinds.at(11), FieldKind::Text);
    QCOMPARE(data.masks().at(11).at(0), QChar(u'>'));
    QCOMPARE(data.blankRecord().at(11), spaces(20));
    QCOMPARE(data.kinds.at(5), FieldKind::Text);
    QCOMPARE(data.blankRecord().at(5), spaces(4));
}

void tst_Format::numericRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");

    // ConvertFieldNumber drops the spaces and pads on the left with zeros up to the length: " 1 2"
    // becomes "12" and then "0012".
    QTest::newRow("zero filled") << QStringLiteral("12") << 4 << QStringLiteral("0012");
    QTest::newRow("trailing spaces") << QStringLiteral("12  ") << 4 << QStringLiteral("0012");
    QTest::newRow("spaces everywhere") << QStringLiteral(" 1 2") << 4 << QStringLiteral("0012");
    QTest::newRow("empty") << QString() << 4 << QStringLiteral("0000");
    QTest::newRow("spaces only") << spaces(4) << 4 << QStringLiteral("0000");
    // The rule never cuts: five digits in a four-digit field stay five. Other characters stay
    // where they are, so "1-\t2" (four characters) gets one zero in a field of 5.
    QTest::newRow("longer is not cut") << QStringLiteral("12345") << 4 << QStringLiteral("12345");
    QTest::newRow("own result unchanged") << QStringLiteral("0012") << 4 << QStringLiteral("0012");
    QTest::newRow("other characters kept") << QStringLiteral("1-\t2") << 5 << QStringLiteral("01-\t2");
    QTest::newRow("one digit field") << QString() << 1 << QStringLiteral("0");
}

void tst_Format::numericRule()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, expected);

    QCOMPARE(ConvertFieldNumber(text, length), expected);
}

void tst_Format::hiraganaToKatakana_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Only ぁ through ん shift to katakana. ゔ, ゕ, ゖ and the iteration marks that come after ん stay
    // as they are, as does anything outside that span.
    QTest::newRow("bounds") << u8("ぁん") << u8("ァン");
    QTest::newRow("mixed") << u8("がっこう、カナ漢字AB") << u8("ガッコウ、カナ漢字AB");
    QTest::newRow("after ん unchanged") << u8("ゔゕゖゝゞ") << u8("ゔゕゖゝゞ");
    QTest::newRow("outside the range") << QStringLiteral("\u3040\u3094") << QStringLiteral("\u3040\u3094");
    QTest::newRow("empty") << QString() << QString();
}

void tst_Format::hiraganaToKatakana()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(HiraganaToKatakana(text), expected);
}

void tst_Format::textRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << 5 << spaces(5);
    // A voiced mark takes a character of its own: ﾔﾏﾀﾞ ﾀﾛｳ is 8 characters and gets 2 spaces to
    // fill 10.
    QTest::newRow("inner space kept, voiced counts two") << u8("ﾔﾏﾀﾞ ﾀﾛｳ") << 10 << u8("ﾔﾏﾀﾞ ﾀﾛｳ  ");
    QTest::newRow("hiragana voiced, fits") << u8("がんばる") << 6 << u8("ｶﾞﾝﾊﾞﾙ");
    // The cut happens after conversion: がんばる becomes the six characters ｶﾞﾝﾊﾞﾙ, so length 5 keeps
    // ｶﾞﾝﾊﾞ and length 4 also drops the mark, leaving ｶﾞﾝﾊ.
    QTest::newRow("hiragana voiced, cut after mark") << u8("がんばる") << 5 << u8("ｶﾞﾝﾊﾞ");
    QTest::newRow("hiragana voiced, cut before mark") << u8("がんばる") << 4 << u8("ｶﾞﾝﾊ");
    QTest::newRow("voiced in one") << u8("ﾀﾞ") << 1 << u8("ﾀ");
    QTest::newRow("full-width capitals and digits") << u8("ＡＢＣ１２３") << 6 << QStringLiteral("ABC123");
    // Lower-case letters are removed, not raised to capitals, so "abc" leaves a field of four
    // spaces.
    QTest::newRow("lower case") << QStringLiteral("abc") << 4 << spaces(4);
    QTest::newRow("full-width lower case") << u8("ａｂｃ") << 4 << spaces(4);
    // Trimming comes before kanji are removed, so the ideographic space between 山田 and タロウ
    // survives as a leading half-width space.
    QTest::newRow("kanji dropped after trim") << u8("山田\u3000タロウ") << 6 << u8(" ﾀﾛｳ  ");
    QTest::newRow("ideographic spaces at the ends") << u8("\u3000ﾀﾛｳ\u3000") << 5 << u8("ﾀﾛｳ  ");
    QTest::newRow("ASCII parentheses") << u8("(ｶ)ﾔﾏﾀﾞ") << 6 << u8("ｶﾔﾏﾀﾞ ");
    QTest::newRow("full-width parentheses") << u8("（ｶ）ﾔﾏﾀﾞ") << 6 << u8("ｶﾔﾏﾀﾞ ");
    QTest::newRow("hyphen") << u8("ﾃｽﾄ-1") << 5 << u8("ﾃｽﾄ1 ");
    QTest::newRow("punctuation") << u8("ー。「」、・") << 8 << u8("ｰ｡｢｣､･  ");
    QTest::newRow("hiragana vu") << u8("ゔ") << 2 << spaces(2);
    QTest::newRow("katakana small ke") << u8("ヶ") << 2 << spaces(2);
    QTest::newRow("katakana vu") << u8("ヴ") << 2 << u8("ｳﾞ");
    QTest::newRow("cut after the filter") << u8("ﾔ-ﾏ-ﾀ-ﾛ") << 3 << u8("ﾔﾏﾀ");
    // Applying the rule to the previous kind of result trims its leading space again, so a result
    // that begins with a blank changes on a second pass; one that only ends in blanks, as in the
    // next row, does not.
    QTest::newRow("committed again") << u8(" ﾀﾛｳ  ") << 6 << u8("ﾀﾛｳ   ");
    QTest::newRow("own result unchanged") << u8("ﾀﾛｳ   ") << 6 << u8("ﾀﾛｳ   ");
    QTest::newRow("leading controls trimmed") << u8("\t\r\nﾀ") << 2 << u8("ﾀ ");
    QTest::newRow("inner ideographic space") << u8("ﾀ\u3000ﾛ") << 3 << u8("ﾀ ﾛ");
    QTest::newRow("small hiragana") << u8("ぁっ") << 2 << u8("ｧｯ");
    QTest::newRow("wa and wo voiced") << u8("ヷヺ") << 4 << u8("ﾜﾞｦﾞ");
    QTest::newRow("sound marks") << u8("ハ゛ハ゜カ\u3099ハ\u309A") << 8 << u8("ﾊﾞﾊﾟｶﾞﾊﾟ");
    // A NUL ends the text, so ﾊﾅｺ after it never reaches the field.
    QTest::newRow("text ends at NUL") << u8("ﾀﾛｳ") + QChar(u'\0') + u8("ﾊﾅｺ") << 6 << u8("ﾀﾛｳ   ");
    // The 2000 ガ become pairs of ｶ and ﾞ; 59 pairs fill 118 characters, and the 60th keeps only
    // its ｶ to reach 119.
    QTest::newRow("no length bound") << QString(2000, QChar(0x30AC)) << 119
                                     << QString(u8("ｶﾞ")).repeated(59) + u8("ｶ");
}

void tst_Format::textRule()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, expected);

    QCOMPARE(ConvertFieldText(text, length), expected);
    // The fast rule and the step-by-step definition must both give the expected text for each row.
    QCOMPARE(textRuleByStep(text, length), expected);
}

// Every code unit on its own: the listed katakana, punctuation and marks map to their narrow forms,
// U+FF01..U+FF5E to ASCII, U+3000 to a space, NUL ends the text, everything else stays.
void tst_Format::halfWidthSweep()
{
    QHash<char16_t, QString> expected;
    addMappings(expected,
                u8("ァアィイゥウェエォオカキクケコサシスセソタチッツテトナニヌネノハヒフヘホマミムメモ"
                   "ャヤュユョヨラリルレロワヲン"),
                u8("ｧｱｨｲｩｳｪｴｫｵｶｷｸｹｺｻｼｽｾｿﾀﾁｯﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓｬﾔｭﾕｮﾖﾗﾘﾙﾚﾛﾜｦﾝ"), 1);
    addMappings(expected, u8("ガギグゲゴザジズゼゾダヂヅデドバビブベボヴヷヺ"),
                u8("ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞｳﾞﾜﾞｦﾞ"), 2);
    addMappings(expected, u8("パピプペポ"), u8("ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"), 2);
    addMappings(expected, u8("ー。「」、・\u3000゛\u3099゜\u309A"), u8("ｰ｡｢｣､･ ﾞﾞﾟﾟ"), 1);
    // 55 + 23 + 5 + 11 keys: a character listed twice would shrink the hash and fail here.
    QCOMPARE(expected.size(), 55 + 23 + 5 + 11);
    // NUL maps to nothing because it ends the text.
    expected.insert(0, QString());

    // The loop variable is char32_t so that it can reach 0x10000; a char16_t would wrap after
    // 0xFFFF and never end.
    for (char32_t c = 0; c < 0x10000; ++c) {
        const char16_t unit = char16_t(c);
        QString want = expected.value(unit, QString(QChar(unit)));
        // Full-width ASCII sits at a fixed offset from ASCII: U+FF21 Ａ minus 0xFEE0 is U+0041 A.
        if (c >= 0xFF01 && c <= 0xFF5E)
            want = QChar(char16_t(c - 0xFEE0));
        // Each code unit goes in on its own, lone surrogates included, and every one outside the
        // map must come back unchanged.
        const QString got = ToHalfWidth(QStringView(&unit, 1));
        // QFAIL stops at the first mismatch and names the code unit in hexadecimal.
        if (got != want)
            QFAIL(qPrintable(QStringLiteral("U+%1 maps to \"%2\", expected \"%3\"")
                                 .arg(uint(c), 4, 16, QLatin1Char('0'))
                                 .arg(got, want)));
    }
}

void tst_Format::halfWidthOfSequences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Unlike the text rule, ToHalfWidth keeps lower-case letters and kanji.
    QTest::newRow("mixed") << u8("ガッコウ ＡＢＣ１２３ a漢字") << u8("ｶﾞｯｺｳ ABC123 a漢字");
    QTest::newRow("combining marks") << u8("カ\u3099ハ\u309A") << u8("ｶﾞﾊﾟ");
    // ToHalfWidth leaves hiragana alone; the text-rule rows show that ConvertFieldText does turn
    // it into half-width katakana.
    QTest::newRow("hiragana stays") << u8("がっこう") << u8("がっこう");
    QTest::newRow("half-width stays") << u8("ｶﾞｯｺｳ ﾟ｡") << u8("ｶﾞｯｺｳ ﾟ｡");
    QTest::newRow("ends at NUL") << u8("ア") + QChar(u'\0') + u8("イ") << u8("ｱ");
    // There is no length limit: 1500 パ become 3000 characters.
    QTest::newRow("no length bound") << QString(1500, QChar(0x30D1)) << QString(u8("ﾊﾟ")).repeated(1500);
}

void tst_Format::halfWidthOfSequences()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(ToHalfWidth(text), expected);
}

void tst_Format::withoutHalfWidthForm_data()
{
    QTest::addColumn<QString>("text");

    // Katakana with no half-width form, each added as a row of its own.
    const QString katakana = u8("ヮヰヱヵヶヸヹヽヾ");
    for (const QChar c : katakana)
        QTest::newRow(qPrintable(QString(c))) << QString(c);
    QTest::newRow("kanji") << u8("山");
    QTest::newRow("hiragana small ka") << u8("ゕ");
    QTest::newRow("hiragana iteration mark") << u8("ゞ");
    QTest::newRow("hiragana vu") << u8("ゔ");
}

void tst_Format::withoutHalfWidthForm()
{
    QFETCH(QString, text);

    QCOMPARE(ToHalfWidth(text), text);
    // Such characters stay unchanged through ToHalfWidth, but the field rule removes them, leaving
    // a blank two-character field.
    QCOMPARE(ConvertFieldText(text, 2), spaces(2));
}

// Random texts over characters that exercise each step, against the step-by-step definition.
void tst_Format::textRuleMatchesSteps()
{
    // The alphabet covers each step of the rule: ASCII and ideographic blanks, a tab, letters,
    // digits, hyphen, half-width and full-width kana, combining and spacing marks, kanji, é, both
    // halves of a surrogate pair and NUL. Random picks can split the pair.
    const QString alphabet =
        u8("  \t\u3000\u3000AZa09-ｶﾞﾟｰ｡かがぱゔカガパヴヷヸヶ山ー、゛゜\u3099Ａａ１（é") + QChar(0xD83D) +
        QChar(0xDE00) + QChar(u'\0');
    // A fixed seed makes every run draw the same 20000 texts, so a failure can be repeated.
    QRandomGenerator random(20240517);
    for (int round = 0; round < 20000; ++round) {
        // bounded() excludes its upper end, so texts have 0 to 40 characters and lengths run from
        // 1 to 45.
        const int size = random.bounded(0, 41);
        QString text;
        for (int i = 0; i < size; ++i)
            text.append(alphabet.at(random.bounded(int(alphabet.size()))));
        const int length = random.bounded(1, 46);
        const QString got = ConvertFieldText(text, length);
        const QString want = textRuleByStep(text, length);
        if (got != want)
            QFAIL(qPrintable(QStringLiteral("\"%1\" in %2: \"%3\", expected \"%4\"")
                                 .arg(text, QString::number(length), got, want)));
    }
}

// Nothing here creates a widget, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_Format)
#include "tst_format.moc"
