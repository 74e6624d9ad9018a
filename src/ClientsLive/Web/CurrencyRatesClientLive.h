#pragma once

#include "Clients/CurrencyRatesClient.h"
#include "Core/Clock.h"

#include <QUrl>

#include <memory>

namespace quorin {

class HttpFetcher;

// The exchange-rate service Quorin asks, over HTTPS.
inline const char *const exchangeRateService = "https://api.frankfurter.app";

// Exchange rates fetched through `http` from `serviceBase` (its "/latest"),
// cached in memory and in the cache folder's "exchange-rates.json" (see
// CurrencyRateStore). Nothing in the program asks for rates yet.
CurrencyRatesClient liveCurrencyRatesClient(std::shared_ptr<HttpFetcher> http,
                                            QUrl serviceBase = QUrl(QString::fromLatin1(exchangeRateService)),
                                            std::shared_ptr<Clock> clock = SystemClock::shared());

} // namespace quorin
