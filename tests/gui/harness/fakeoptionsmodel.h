#ifndef TOVALINT_TESTS_GUI_HARNESS_FAKEOPTIONSMODEL_H
#define TOVALINT_TESTS_GUI_HARNESS_FAKEOPTIONSMODEL_H

#include "qt/optionsmodel.h"

// The options model as a page's test wants it: the accessors answer from plain fields that the test sets, and the
// setters say the change as the real model does, without touching the settings store or the core. The base reads
// the (private, empty) settings store of the test program once when it is made.
class FakeOptionsModel : public OptionsModel {
public:
    explicit FakeOptionsModel(QObject* parent = nullptr) : OptionsModel(parent) {}

    int displayUnit() const override { return nUnit; }
    bool minimizesToTray() const override { return fToTray; }
    bool minimizesOnClose() const override { return fOnClose; }
    bool coinControlEnabled() const override { return fCoinControl; }
    QString notificationLevel() const override { return strNotify; }
    QString priceTickerHost() const override { return strTickerHost; }

    void SetDisplayUnit(int unit) {
        nUnit = unit;
        emit displayUnitChanged(unit);
    }
    void SetCoinControlEnabled(bool fEnabled) {
        fCoinControl = fEnabled;
        emit coinControlFeaturesChanged(fEnabled);
    }
    void SetNotificationLevel(const QString& level) {
        strNotify = level;
        emit notificationLevelChanged(level);
    }
    void SetTransactionFee(qint64 nFee) { emit transactionFeeChanged(nFee); }
    void SetReserveBalance(qint64 nReserve) { emit reserveBalanceChanged(nReserve); }

    int nUnit = 0; // ZORV
    bool fToTray = false;
    bool fOnClose = false;
    bool fCoinControl = false;
    QString strNotify = GUISettings::NotifyOnAll();
    QString strTickerHost; // no price service
};

#endif
