// DentalWork: the dental chart's and the treatment plan's operations on the clinic
// repository: entering findings and work on teeth, the patient's open plan, marking work
// done and undoing it, prices, the discount and the patient's acceptance, billing all done
// and unbilled work in one invoice, and the printed quotation. Writes are doctors' work
// (billing is for whoever may bill); failures throw ClinicError with the Arabic message.
#pragma once

#include "desk/core/print/print_doc.h"
#include "desk/core/util/values.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class Clinic;

namespace DentalWork {

// What the chart loads after every change: the patient's items and the open plan.
struct ChartData {
    Rows items;
    std::optional<Row> plan;
    bool operator==(const ChartData&) const = default;
};
[[nodiscard]] ChartData chartData(const Clinic& clinic, const QString& patientId);
// The chart's drawing on this computer, "2d" or "3d" (stored under dental_mode).
[[nodiscard]] QString chartMode(const Clinic& clinic);
void setChartMode(Clinic& clinic, const QString& mode);

// The patient's dental items in entry order.
[[nodiscard]] Rows items(const Clinic& clinic, const QString& patientId);
// The newest proposed or accepted plan of the patient; none when there is none.
[[nodiscard]] std::optional<Row> openPlan(const Clinic& clinic, const QString& patientId);
// The open plan's id, a new "proposed" plan opened when there is none.
QString plan(Clinic& clinic, const QString& patientId);

// What the chart's tools enter.
struct Entry {
    QString patientId;
    QList<int> teeth;
    QString code;
    QString jaw = QStringLiteral("both"); // "both", "upper", "lower": orthodontic codes only
    std::optional<double> price;          // none: the service's price, else 0
    QString status = QStringLiteral("planned");
    QMap<int, QString> faces; // tooth → face letters, for face-based codes
    QString visitId;          // the visit whose work this is, or ""
};
// Writes one item per tooth (one for the whole mouth or a jaw); returns how many.
int addDental(Clinic& clinic, const Entry& entry);

// Marks a planned item done (in `visitId` when given); the plan whose last planned item it
// was is done too.
void dentalDone(Clinic& clinic, const QString& itemId, const QString& visitId = {});
// Returns done work of a plan to the plan; removes any other item. Refused once billed.
void dentalUndo(Clinic& clinic, const QString& itemId);
// Sets the price of an unbilled item (a negative price is stored as 0).
void setPrice(Clinic& clinic, const QString& itemId, double price);
// Sets the plan's discount (a negative one is stored as 0).
void setDiscount(Clinic& clinic, const QString& planId, double discount);
// The patient accepted the plan.
void accept(Clinic& clinic, const QString& planId);

// Done work with a price that no invoice has billed yet, in the order it was done.
[[nodiscard]] Rows dentalUnbilled(const Clinic& clinic, const QString& patientId);
// One invoice of all unbilled done work (see Clinic::charge for `paid`); returns its id.
QString dentalBill(Clinic& clinic, const QString& patientId, const QString& method,
                   std::optional<double> paid, const QString& visitId = {});

// The open plan's items (creation order) and what they add up to.
struct PlanView {
    std::optional<Row> plan;
    Rows items;
    double sum = 0;
    double discount = 0;
    [[nodiscard]] double total() const { return sum - discount; }
};
[[nodiscard]] PlanView planView(const Rows& items, const std::optional<Row>& plan);
// Done items of any plan that still wait for an invoice (status done, no invoice, price > 0).
[[nodiscard]] Rows unbilledOf(const Rows& items);
[[nodiscard]] bool billed(const Row& item);

// The quotation: the plan items with status and price, the totals and the closing note, for
// A4.
[[nodiscard]] PrintDoc planDoc(const Row& patient, const Rows& planItems, double discount);
// The price as printed on a plan line: Latin digits, the money decimals (none when whole),
// no currency symbol.
[[nodiscard]] QString priceText(double price);

} // namespace DentalWork
