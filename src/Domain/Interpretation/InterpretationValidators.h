#pragma once

#include <QStringView>

namespace quorin {

// Whether a text (trimmed of white space and line breaks) states an amount of
// money with its currency: "$100", "100€", "usd5k", "€ 1.5M", "100 EUR",
// "100 USD to EUR", "usd 100 in eur". At most 32 characters; only the 26 usual
// currency codes (any case) and the signs $ € £ ¥ ₹ ₩ count; the four-field
// form takes codes only. Any thread.
bool isExplicitCurrencyInput(QStringView text);

} // namespace quorin
