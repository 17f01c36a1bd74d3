/*
 * Checks UserDefaults, a store of typed values under string keys that lives in one JSON file. Most
 * tests work on a temporary file and stand for a restart by opening a second store on the same
 * path. They cover how types survive the trip through JSON, when changed() fires, and what happens
 * to a damaged file: it is moved aside and the store falls back to the copy kept by an earlier
 * good start, or begins empty. The last test switches the file behind the shared store.
 */
#include "OrvanePlatform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace orvane;

namespace {

class UserDefaultsTest : public testing::Test {
protected:
    // The config directory does not exist at first, so the store has to create it for its first
    // write.
    QString path() const { return m_dir.filePath(QStringLiteral("config/defaults.json")); }

    // A missing file and an empty one both come back as empty bytes.
    QByteArray fileContents(const QString& file) const
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    // Returns void because ASSERT_TRUE needs it. A failed assertion leaves just this helper, and
    // the calling test goes on. The file is closed on return, so a store opened next sees the
    // contents.
    void writeFile(const QString& file, const QByteArray& contents) const
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contents);
    }

    QTemporaryDir m_dir;
};

// Disconnects when it goes, since the shared store outlives the test.
struct Recorder {
    QStringList keys;
    // Its destruction ends the connection. It is declared after keys and so destroyed before it,
    // and the slot cannot reach a list that is gone.
    QObject context;
    explicit Recorder(UserDefaults& defaults)
    {
        QObject::connect(&defaults, &UserDefaults::changed, &context, [this](const QString& key) { keys.append(key); });
    }
};

// Takes the size along because the data may hold zero bytes, at which a plain C string would end.
QVariant bytesOf(const char* data, int size)
{
    return QByteArray(data, size);
}

} // namespace

TEST_F(UserDefaultsTest, ValuesKeepTheirTypesAcrossARestart)
{
    struct Case {
        const char* key;
        QVariant value;
        QMetaType::Type type;
    };
    // 9007199254740993, the first positive integer a double cannot hold. Passed through a double
    // it would come back as 9007199254740992.
    const qint64 beyondDoublePrecision = (qint64(1) << 53) + 1;
    // Repeats the delicate types one level down, so the conversion has to work inside objects and
    // lists too.
    const QVariantMap nested{{QStringLiteral("flag"), false},
                             {QStringLiteral("count"), QVariant::fromValue<qint64>(beyondDoublePrecision)},
                             {QStringLiteral("blob"), QByteArray("\x00\x01", 2)},
                             {QStringLiteral("none"), QVariant::fromValue(nullptr)},
                             {QStringLiteral("list"), QVariantList{1.5, QStringLiteral("x")}}};
    // The rows are picked where JSON alone would lose something: 3.0 could return as an integer,
    // infinity has no JSON number, and bytes have no JSON type. The last row is a plain object
    // that looks like the store's own tag for bytes and must still return as an object. A small
    // int returns as a 64-bit integer.
    const std::array cases{
        Case{"bool.true", true, QMetaType::Bool},
        Case{"bool.false", false, QMetaType::Bool},
        Case{"int.small", 5, QMetaType::LongLong},
        Case{"int.max", QVariant::fromValue(std::numeric_limits<qint64>::max()), QMetaType::LongLong},
        Case{"int.min", QVariant::fromValue(std::numeric_limits<qint64>::min()), QMetaType::LongLong},
        Case{"int.2^53+1", QVariant::fromValue(beyondDoublePrecision), QMetaType::LongLong},
        Case{"double.fraction", 0.1, QMetaType::Double},
        Case{"double.integral", 3.0, QMetaType::Double},
        Case{"double.negativeZero", -0.0, QMetaType::Double},
        Case{"double.large", 1e300, QMetaType::Double},
        Case{"double.infinity", std::numeric_limits<double>::infinity(), QMetaType::Double},
        Case{"text.empty", QString(), QMetaType::QString},
        Case{"text.unicode", QStringLiteral("Møte på fredag 🎙"), QMetaType::QString},
        Case{"bytes.binary", bytesOf("\x00\xff\x10{\"$bytes\"", 11), QMetaType::QByteArray},
        Case{"bytes.empty", QByteArray(""), QMetaType::QByteArray},
        Case{"bytes.text", QByteArray("3.0"), QMetaType::QByteArray},
        Case{"array", QVariantList{true, 2, 2.5, QStringLiteral("s"), QByteArray("b")}, QMetaType::QVariantList},
        Case{"object", nested, QMetaType::QVariantMap},
        Case{"object.likeATag", QVariantMap{{QStringLiteral("$bytes"), QStringLiteral("AAAA")}}, QMetaType::QVariantMap},
    };
    {
        // The writer is destroyed at the end of the block, so the reader below has nothing but the
        // file to go by.
        UserDefaults writer(path());
        for (const Case& c : cases)
            ASSERT_TRUE(writer.setValue(QString::fromLatin1(c.key), c.value)) << c.key;
    }
    UserDefaults reader(path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QVariant read = reader.value(QString::fromLatin1(c.key));
        // Checked apart from the value, since QVariant compares numbers across types and would
        // accept 3 for 3.0.
        EXPECT_EQ(read.typeId(), c.type);
        EXPECT_EQ(read, c.value);
    }
    // -0.0 == 0.0 holds, so the comparison in the loop cannot see a lost sign.
    EXPECT_TRUE(std::signbit(*reader.doubleValue(QStringLiteral("double.negativeZero"))));
    EXPECT_EQ(reader.integerValue(QStringLiteral("int.2^53+1")), beyondDoublePrecision);
    EXPECT_EQ(reader.objectValue(QStringLiteral("object"))->value(QStringLiteral("count")).toLongLong(), beyondDoublePrecision);
}

TEST_F(UserDefaultsTest, NotANumberSurvivesARestart)
{
    // The temporary store is gone at the end of the statement, and the next line opens a new one
    // on the same file.
    UserDefaults(path()).setValue(QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN());
    const auto read = UserDefaults(path()).doubleValue(QStringLiteral("nan"));
    ASSERT_TRUE(read.has_value());
    // NaN is not equal to itself, which is why it has no row in the table of the test before.
    EXPECT_TRUE(std::isnan(*read));
}

TEST_F(UserDefaultsTest, BytesAreStoredAsTaggedBase64InOneJsonDocument)
{
    UserDefaults defaults(path());
    defaults.setValue(QStringLiteral("key"), QByteArray("\x01\x02\x03", 3));
    defaults.setValue(QStringLiteral("on"), true);
    // The store is still open here, so setValue() must have written the file without waiting for
    // the destructor.
    const QJsonDocument document = QJsonDocument::fromJson(fileContents(path()));
    ASSERT_TRUE(document.isObject());
    // The bytes 01 02 03 are 24 bits, read six at a time as 0, 16, 8 and 3, which base64 writes as
    // A, Q, I, D.
    EXPECT_EQ(document.object().value(QStringLiteral("key")), QJsonObject({{QStringLiteral("$bytes"), QStringLiteral("AQID")}}));
    EXPECT_EQ(document.object().value(QStringLiteral("on")), QJsonValue(true));
}

TEST_F(UserDefaultsTest, TypedGettersAnswerOnlyForTheirOwnType)
{
    UserDefaults defaults(path());
    defaults.setValue(QStringLiteral("bool"), true);
    // The same 7 is stored under several types, so a getter that converted would answer in a row
    // where it must stay empty.
    defaults.setValue(QStringLiteral("int"), 7);
    defaults.setValue(QStringLiteral("double"), 7.0);
    defaults.setValue(QStringLiteral("text"), QStringLiteral("7"));
    defaults.setValue(QStringLiteral("bytes"), QByteArray("7"));
    defaults.setValue(QStringLiteral("array"), QVariantList{7});
    defaults.setValue(QStringLiteral("object"), QVariantMap{{QStringLiteral("n"), 7}});

    struct Row {
        const char* key;
        bool isBool, isInteger, isDouble, isString, isBytes, isArray, isObject;
    };
    const std::array rows{
        Row{"bool", true, false, false, false, false, false, false},
        Row{"int", false, true, false, false, false, false, false},
        Row{"double", false, false, true, false, false, false, false},
        Row{"text", false, false, false, true, false, false, false},
        Row{"bytes", false, false, false, false, true, false, false},
        Row{"array", false, false, false, false, false, true, false},
        Row{"object", false, false, false, false, false, false, true},
        Row{"absent", false, false, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        const QString key = QString::fromLatin1(r.key);
        // Wrapped in a QByteArray to compare the text and not the two pointers.
        EXPECT_EQ(defaults.contains(key), QByteArray(r.key) != "absent");
        EXPECT_EQ(defaults.boolValue(key).has_value(), r.isBool);
        EXPECT_EQ(defaults.integerValue(key).has_value(), r.isInteger);
        EXPECT_EQ(defaults.doubleValue(key).has_value(), r.isDouble);
        EXPECT_EQ(defaults.stringValue(key).has_value(), r.isString);
        EXPECT_EQ(defaults.bytesValue(key).has_value(), r.isBytes);
        EXPECT_EQ(defaults.arrayValue(key).has_value(), r.isArray);
        EXPECT_EQ(defaults.objectValue(key).has_value(), r.isObject);
    }
}

TEST_F(UserDefaultsTest, ChangedFiresOnlyWhenTheValueReallyChanges)
{
    UserDefaults defaults(path());
    Recorder recorder(defaults);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool fires;
    };
    const QString key = QStringLiteral("k");
    const qint64 big = (qint64(1) << 53);
    // The order matters, as a step is judged against the value the one before it left. Going from
    // 1 to 1.0 fires because the type changes, while 1 as another integer type does not. 2^53 and
    // 2^53 + 1 round to the same double, so that step fires only if integers are compared as
    // integers.
    const std::array steps{
        Step{"first value", [&] { defaults.setValue(key, 1); }, true},
        Step{"same value", [&] { defaults.setValue(key, 1); }, false},
        Step{"same value, other integer type", [&] { defaults.setValue(key, QVariant::fromValue<qint64>(1)); }, false},
        Step{"same number as a double", [&] { defaults.setValue(key, 1.0); }, true},
        Step{"same double", [&] { defaults.setValue(key, 1.0); }, false},
        Step{"2^53", [&] { defaults.setValue(key, QVariant::fromValue(big)); }, true},
        Step{"2^53 + 1", [&] { defaults.setValue(key, QVariant::fromValue(big + 1)); }, true},
        Step{"same bytes", [&] { defaults.setValue(key, QByteArray("ab")); }, true},
        Step{"same bytes again", [&] { defaults.setValue(key, QByteArray("ab")); }, false},
        Step{"text with the same letters", [&] { defaults.setValue(key, QStringLiteral("ab")); }, true},
        Step{"remove", [&] { defaults.remove(key); }, true},
        Step{"remove again", [&] { defaults.remove(key); }, false},
        Step{"null removes nothing present", [&] { defaults.setValue(key, QVariant()); }, false},
        Step{"another key", [&] { defaults.setValue(QStringLiteral("other"), 1); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before = recorder.keys.size();
        step.act();
        // Compares the growth of the list, so a signal sent twice fails as well as a missing one.
        EXPECT_EQ(recorder.keys.size() - before, step.fires ? 1 : 0);
    }
    EXPECT_EQ(recorder.keys.last(), QStringLiteral("other"));
}

TEST_F(UserDefaultsTest, UnsupportedTypeIsRefusedWithoutChangingAnything)
{
    UserDefaults defaults(path());
    defaults.setValue(QStringLiteral("k"), 1);
    Recorder recorder(defaults);
    EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), QUrl(QStringLiteral("https://example.com"))));
    // 18446744073709551615 does not fit a signed 64-bit integer, so it is refused instead of being
    // wrapped or rounded.
    EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), QVariant::fromValue(std::numeric_limits<quint64>::max())));
    // The refused calls must leave the earlier value in place and send no signal.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("k")), 1);
    EXPECT_TRUE(recorder.keys.isEmpty());
}

TEST_F(UserDefaultsTest, CorruptFileIsKeptAsideAndTheStoreStartsEmpty)
{
    // A text cut off midway, valid JSON that is not an object, an empty file and binary data. The
    // last one is given its length because it begins with a zero byte.
    const std::array<QByteArray, 4> corrupt{QByteArray("{\"flag\": tru"), QByteArray("[1, 2]"), QByteArray(""),
                                            QByteArray("\x00\xff garbage", 10)};
    for (const QByteArray& contents : corrupt) {
        SCOPED_TRACE(contents.toStdString());
        const QString aside = path() + QStringLiteral(".corrupt");
        // The rounds share one directory, so what the round before left must go first.
        QFile::remove(aside);
        // No copy of an earlier start to fall back to.
        QFile::remove(UserDefaults::previousCopyPath(path()));
        writeFile(path(), contents);

        UserDefaults defaults(path());
        EXPECT_TRUE(defaults.keys().isEmpty());
        EXPECT_EQ(fileContents(aside), contents);
        // The first field is where the damaged file went, the second tells whether an earlier copy
        // was restored.
        EXPECT_EQ(defaults.lastReset(), (UserDefaults::Reset{aside, false}));

        // Writing to the fresh store and opening it once more must leave the file kept aside
        // untouched.
        defaults.setValue(QStringLiteral("after"), 1);
        EXPECT_EQ(UserDefaults(path()).integerValue(QStringLiteral("after")), 1);
        EXPECT_EQ(fileContents(aside), contents);
    }
}

TEST_F(UserDefaultsTest, ADamagedFileFallsBackToTheCopyOfTheLastStartThatReadWell)
{
    {
        UserDefaults first(path());
        first.setValue(QStringLiteral("signedIn"), true);
        first.setValue(QStringLiteral("onboardingStep"), 4);
    }
    // A start that reads the file well keeps a copy of it; it has nothing
    // to tell.
    UserDefaults second(path());
    EXPECT_EQ(second.boolValue(QStringLiteral("signedIn")), true);
    EXPECT_EQ(second.lastReset(), std::nullopt);
    // Taken while the file is intact, to compare with the copy now and again after the damage.
    const QByteArray good = fileContents(path());
    EXPECT_EQ(fileContents(UserDefaults::previousCopyPath(path())), good);

    // Cut off in the middle of a value, as a write that stopped halfway would leave it.
    writeFile(path(), QByteArray("{\"signedIn\": tr"));
    UserDefaults third(path());
    EXPECT_EQ(third.boolValue(QStringLiteral("signedIn")), true);
    EXPECT_EQ(third.integerValue(QStringLiteral("onboardingStep")), 4);
    // True because the values came from the copy. The damaged file is still kept aside.
    EXPECT_EQ(third.lastReset(), (UserDefaults::Reset{path() + QStringLiteral(".corrupt"), true}));
    // The copy is left as it was for the next start.
    EXPECT_EQ(fileContents(UserDefaults::previousCopyPath(path())), good);
}

TEST_F(UserDefaultsTest, TheRepairedStoreIsWrittenAtOnceAndTheGoodCopyOutlivesTheNextStart)
{
    {
        UserDefaults first(path());
        first.setValue(QStringLiteral("onboardingStep"), 4);
        first.setValue(QStringLiteral("windowGeometry"), QByteArray("\x01\x02", 2));
    }
    // A start on an intact file, made just so that it leaves the copy the rest of the test relies
    // on.
    UserDefaults(path()).keys();
    const QByteArray good = fileContents(UserDefaults::previousCopyPath(path()));
    // Without this an absent copy would read as empty, and the comparison further down would prove
    // nothing.
    ASSERT_FALSE(good.isEmpty());

    writeFile(path(), QByteArray("{\"onboardingStep\": 4,"));
    {
        // A run that changes nothing, then a clean quit.
        UserDefaults repaired(path());
        // Only asks whether there was a reset. The block then ends without a setValue(), so the
        // repair has to reach the file on its own.
        EXPECT_TRUE(repaired.lastReset());
    }
    // The next start reads the repaired file as it stood before the damage,
    // with nothing to tell, and the copy of the good file is unchanged.
    UserDefaults next(path());
    EXPECT_EQ(next.lastReset(), std::nullopt);
    EXPECT_EQ(next.integerValue(QStringLiteral("onboardingStep")), 4);
    EXPECT_EQ(next.bytesValue(QStringLiteral("windowGeometry")), QByteArray("\x01\x02", 2));
    // Compared as parsed documents, so a difference in layout between the two files does not
    // matter.
    EXPECT_EQ(QJsonDocument::fromJson(fileContents(UserDefaults::previousCopyPath(path()))),
              QJsonDocument::fromJson(good));

    // Without a copy to fall back to the empty store is written too, so the
    // damaged file is not read again.
    QFile::remove(UserDefaults::previousCopyPath(path()));
    writeFile(path(), QByteArray("[1, 2]"));
    // Two starts in a row: the first meets the damaged file and reports the reset, the second
    // finds the empty store it wrote and has nothing to report.
    EXPECT_EQ(UserDefaults(path()).lastReset(), (UserDefaults::Reset{path() + QStringLiteral(".corrupt"), false}));
    EXPECT_EQ(UserDefaults(path()).lastReset(), std::nullopt);
}

TEST_F(UserDefaultsTest, HandEditedValuesAreReadByTheirJsonType)
{
    // The number under "i" is 2^63 - 1, which a double would round up to 2^63, out of range for
    // the type.
    writeFile(path(), R"({"i": 9223372036854775807, "d": 2.5, "integral": 2.0, "s": "x", "b": false,
                          "fake": {"$bytes": "not base64!"}})");
    UserDefaults defaults(path());
    EXPECT_EQ(defaults.integerValue(QStringLiteral("i")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("d")), 2.5);
    // A plain 2.0 in the file reads as an integer. A double such as 3.0 set through the store
    // keeps its type, so the store must write it in some other form than a plain number.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("integral")), 2);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("s")), QStringLiteral("x"));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("b")), false);
    // The tag alone does not make bytes: if its text is not valid base64, the value stays an
    // ordinary object.
    EXPECT_EQ(defaults.objectValue(QStringLiteral("fake")),
              (QVariantMap{{QStringLiteral("$bytes"), QStringLiteral("not base64!")}}));
}

TEST_F(UserDefaultsTest, SharedStoreFollowsTheInjectedFile)
{
    EXPECT_EQ(UserDefaults::defaultFilePath(),
              QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/defaults.json"));

    const QString first = m_dir.filePath(QStringLiteral("first.json"));
    const QString second = m_dir.filePath(QStringLiteral("second.json"));
    writeFile(second, R"({"same": 1, "differs": 2, "onlySecond": true})");
    // Set before shared() is first called here, so that the writes below go to the temporary file
    // and not to the user's own.
    UserDefaults::setSharedFilePath(first);
    UserDefaults& shared = UserDefaults::shared();
    EXPECT_EQ(&shared, &UserDefaults::shared());
    EXPECT_EQ(shared.filePath(), first);
    shared.setValue(QStringLiteral("same"), 1);
    shared.setValue(QStringLiteral("differs"), 1);
    // Read through a separate store, which shows that the shared one has written to the injected
    // file.
    EXPECT_EQ(UserDefaults(first).integerValue(QStringLiteral("differs")), 1);

    // Made after the first writes, so it records just what the switch of files sends.
    Recorder recorder(shared);
    UserDefaults::setSharedFilePath(second);
    recorder.keys.sort();
    // "same" is 1 in both files and stays silent, "differs" goes from 1 to 2, and "onlySecond" is
    // new. The keys are sorted first because the order of the signals is not part of the check.
    EXPECT_EQ(recorder.keys, (QStringList{QStringLiteral("differs"), QStringLiteral("onlySecond")}));
    // The reference taken before the switch still serves and now answers from the second file.
    EXPECT_EQ(shared.integerValue(QStringLiteral("differs")), 2);
}
