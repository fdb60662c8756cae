#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// The directory of banks and branches by code, from the zengin-code data embedded in the program.
namespace velmora {

struct BankEntry
{
    QString code;
    QString kanji;
    QString kana; // the half-width form banks write in the record file
};

class BankDirectory
{
  public:
    // The embedded data, loaded on first use.
    static const BankDirectory &instance();

    // The bank of a 4-digit code; nullptr when unknown. O(1).
    const BankEntry *bank(QStringView bankCode) const;
    // The branch of a 4-digit bank code and a 3-digit branch code; nullptr when unknown. O(log n).
    const BankEntry *branch(QStringView bankCode, QStringView branchCode) const;

    QString version() const { return m_version; } // the zengin-code package version
    QString date() const { return m_date; }       // the date of its data, yyyy-mm-dd
    // The data's licence text (MIT), as the package carries it.
    static QString licenceText();
    int bankCount() const { return int(m_banks.size()); }
    int branchCount() const { return int(m_branches.size()); }

  private:
    BankDirectory();
    bool parse();

    struct Bank
    {
        BankEntry entry;
        int firstBranch = 0, endBranch = 0; // its branches in m_branches
    };
    struct Branch
    {
        int code; // the 3-digit code as a number, for the binary search
        BankEntry entry;
    };

    QString m_text; // the whole data; the entries' strings point into it
    QString m_version, m_date;
    std::vector<Bank> m_banks;
    std::vector<Branch> m_branches;
    std::vector<int> m_bankIndex; // by 4-digit code: the index in m_banks, or -1
};

} // namespace velmora
