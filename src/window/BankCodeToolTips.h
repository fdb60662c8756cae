#pragma once

#include <QString>

class TF_tvMain;
class TStringGridX;

// Tooltips on the bank and branch code cells of the header (取引) and the data records (引落):
// the directory's name in kanji and in half-width kana, or "不明な銀行コード"/"不明な支店コード".
namespace BankCodeToolTips {

void install(TF_tvMain *window);

// The tooltip of a bank code cell, and of a branch code cell under that bank.
QString forBank(const QString &bankCode);
QString forBranch(const QString &bankCode, const QString &branchCode);

} // namespace BankCodeToolTips
