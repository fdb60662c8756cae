// velmora-cli bank CODE [BRANCH]: the directory's names of a bank, or of a branch of it.

#include "BankDirectory.h"
#include "CliSupport.h"

using namespace velmora;

namespace cli {

namespace {

bool isDigits(const QString &text, qsizetype length)
{
    if (text.size() != length)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

void printEntry(const BankEntry &entry)
{
    writeLine(stdout, entry.code + QLatin1Char('\t') + entry.kana + QLatin1Char('\t') + entry.kanji);
}

} // namespace

// Prints "CODE<TAB>half-width name<TAB>kanji name" for the bank and, with BRANCH, for the branch;
// exit 1 when the directory does not hold the code.
int bank(const QStringList &arguments)
{
    const QString bankCode = arguments.value(0);
    const bool withBranch = arguments.size() > 1;
    const QString branchCode = arguments.value(1);
    if (!isDigits(bankCode, 4) || (withBranch && !isDigits(branchCode, 3))) {
        writeLine(stderr, QStringLiteral("velmora-cli bank: a bank code has 4 digits, a branch code 3"));
        return ExitUsage;
    }
    const BankDirectory &directory = BankDirectory::instance();
    const BankEntry *bankEntry = directory.bank(bankCode);
    if (!bankEntry) {
        writeLine(stdout, bankCode + QStringLiteral(": unknown bank code"));
        return ExitNotAccepted;
    }
    printEntry(*bankEntry);
    if (!withBranch)
        return ExitAccepted;
    const BankEntry *branchEntry = directory.branch(bankCode, branchCode);
    if (!branchEntry) {
        writeLine(stdout, branchCode + QStringLiteral(": unknown branch code"));
        return ExitNotAccepted;
    }
    printEntry(*branchEntry);
    return ExitAccepted;
}

} // namespace cli
