// Stored objects in USERFORMS: pieces, replacement, deletion, name rules.

#include "DMUnit.h"
#include "Error.h"
#include "Schema.h"
#include "TDBStream.h"
#include "DataModuleFixture.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using database::TDBStream;
using database::TDM;

class StoredForms : public DataModuleTest
{
protected:
    // Each byte is drawn from the process-wide generator over 0 to 255, so any byte value, zero
    // included, can reach the stream; Qt::Uninitialized skips a fill that the loop would overwrite
    // anyway.
    static QByteArray randomBytes(int n)
    {
        QByteArray b(n, Qt::Uninitialized);
        for (char& c : b)
            c = char(QRandomGenerator::global()->bounded(256));
        return b;
    }
    QList<int> pieceLengths(const QString& path)
    {
        // Rows come back in SEQID order, so the list gives the pieces' lengths in the order they
        // were cut, each counted in characters of the stored text.
        QSqlQuery q = server->execute("SELECT FORMBLOB FROM USERFORMS WHERE FULLPATH='" + path +
                                      "' ORDER BY SEQID");
        QList<int> lengths;
        while (q.next())
            lengths.append(int(q.value(0).toString().size()));
        return lengths;
    }
};

TEST_P(StoredForms, ObjectsAreCutIntoPiecesAndReadBack)
{
    struct Case {
        int bytes;
        QList<int> pieces;
    };
    // Stored length is four characters per started group of three bytes, cut at 32767 characters a
    // piece: 24573 bytes give 32764 in one piece, 24576 give 32768 split 32767 + 1, 49152 give
    // 65536 split 32767 + 32767 + 2, and both 3 and 1 byte give 4.
    for (const Case& c : {Case{24573, {32764}}, Case{24576, {32767, 1}},
                          Case{49152, {32767, 32767, 2}}, Case{3, {4}}, Case{1, {4}}}) {
        SCOPED_TRACE(c.bytes);
        const QString path = QString("J%1`").arg(c.bytes);
        TDBStream out(*dm);
        out.bytes() = randomBytes(c.bytes);
        out.SaveToDB(path, " ", database::RecordForm);
        EXPECT_EQ(pieceLengths(path), c.pieces);
        TDBStream in(*dm);
        // The form is saved under the name " " but loaded with an empty name, and the test still
        // expects the same bytes back.
        in.LoadFromDB(path, "", database::RecordForm);
        EXPECT_EQ(in.bytes(), out.bytes());
        // After loading, the read position is expected back at the start.
        EXPECT_EQ(in.position(), 0);
    }
}

TEST_P(StoredForms, SavingReplacesAndAnEmptyStreamDeletes)
{
    TDBStream first(*dm);
    first.bytes() = randomBytes(40000);
    first.SaveToDB("J`", "Отчёт 'смены'", database::ReportTemplate);
    TDBStream second(*dm);
    second.bytes() = "second version";
    second.SaveToDB("J`", "Отчёт 'смены'", database::ReportTemplate);
    // 40000 bytes would take 53336 characters, two pieces (32767 + 20569); one piece left shows
    // the second save removed all of the first one's pieces.
    EXPECT_EQ(pieceLengths("J`").size(), 1);
    TDBStream in(*dm);
    in.LoadFromDB("J`", "Отчёт 'смены'", database::ReportTemplate);
    EXPECT_EQ(in.bytes(), "second version");
    TDBStream other(*dm);
    // Same path and name but another type finds nothing, so the type is part of what identifies an
    // object.
    other.LoadFromDB("J`", "Отчёт 'смены'", database::RecordForm);
    EXPECT_TRUE(other.bytes().isEmpty());

    TDBStream empty(*dm);
    // A stream with no bytes saves as a deletion: afterwards no piece of that path remains.
    empty.SaveToDB("J`", "Отчёт 'смены'", database::ReportTemplate);
    EXPECT_TRUE(pieceLengths("J`").isEmpty());
    TDBStream untouched(*dm);
    untouched.bytes() = "keep";
    // Loading an object that no longer exists leaves the stream's earlier bytes as they were.
    untouched.LoadFromDB("J`", "Отчёт 'смены'", database::ReportTemplate);
    EXPECT_EQ(untouched.bytes(), "keep");
}

TEST_P(StoredForms, AFailedSaveKeepsTheEarlierVersion)
{
    TDBStream first(*dm);
    first.bytes() = "earlier";
    first.SaveToDB("J`", " ", database::RecordForm);
    // A piece that the server refuses: the table loses its FORMBLOB column.
    server->execute("ALTER TABLE USERFORMS RENAME TO USERFORMS_OLD");
    server->execute(
        "CREATE TABLE USERFORMS (SEQID integer, FULLPATH varchar(100), FORMNAME varchar(100), "
        "RTYPE integer, FORMBLOB varchar(5))");
    // Copies no rows; it only checks that the new table takes the old one's columns in the same
    // order.
    server->execute("INSERT INTO USERFORMS SELECT * FROM USERFORMS_OLD WHERE 1=0");
    server->execute("INSERT INTO USERFORMS VALUES (1, 'J`', ' ', 1, 'ZWFy')");
    TDBStream big(*dm);
    // 3000 bytes become 4000 characters, far beyond FORMBLOB varchar(5), so the PostgreSQL insert
    // of the new piece fails.
    big.bytes() = QByteArray(3000, 'x');
    if (!db->onPostgres()) {
        // SQLite does not enforce declared lengths: make the insert fail another way.
        server->execute("CREATE TRIGGER refuse BEFORE INSERT ON USERFORMS BEGIN SELECT RAISE(FAIL, "
                        "'refused'); END");
    }
    EXPECT_THROW(big.SaveToDB("J`", " ", database::RecordForm), platform::Error);
    TDBStream in(*dm);
    in.LoadFromDB("J`", " ", database::RecordForm);
    // The single piece put in by hand is still there, so the failed save's removal of the earlier
    // pieces did not stick.
    EXPECT_EQ(in.bytes(), "ear");
}

INSTANTIATE_BACKENDS(StoredForms);
