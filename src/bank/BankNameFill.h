#pragma once

#include <QString>

#include <vector>

// Bank and branch names filled from the directory by their codes: the header's 取引 names and
// every data record's 引落 names.
namespace velmora {

class BankDirectory;
struct BankEntry;
class RecordStore;

// Length of every bank and branch name field.
constexpr int BankNameLength = 15;

// One name field and the directory's name for it.
struct NameFill
{
    bool header = false; // the header record; else a data record
    int record = 0;      // index in its store (the header's is 0)
    int column = 0;      // the name's column
    const BankEntry *entry = nullptr;

    // The directory's name as the record holds it (recordBankName).
    QString text() const;
};

struct NameFillPlan
{
    std::vector<NameFill> blanks;    // names of spaces only, to fill
    std::vector<NameFill> differing; // names that differ from the directory's
    qint64 matching = 0;             // names equal to the directory's
    qint64 unknownBanks = 0;         // bank codes not in the directory
    qint64 unknownBranches = 0;      // branch codes not there under a known bank
};

// Looks up every bank and branch code of the header (row 0 of header) and of the data records.
// A branch under an unknown bank is not looked up: its bank already counts as unknown.
NameFillPlan planNameFill(const RecordStore &header, const RecordStore &data, const BankDirectory &directory);

// A directory name as a record holds it: the half-width name without the characters a bank or
// branch name may not hold (the "." of some foreign banks' names), cut and filled with spaces to
// the field's length. The fill writes it and the check expects it.
QString recordBankName(const BankEntry &entry, int length = BankNameLength);

// True when a name field holds nothing but spaces.
bool isBlankName(QStringView name);

} // namespace velmora
