// Dental charts for interface tests, screenshots and benchmarks: a rich adult mouth
// (fillings on faces, crowns, a bridge over a missing tooth, an implant, caries and a
// fracture, planned work, work done and billed, work done and unbilled, braces on the
// lower jaw), a child with primary teeth and a child with mixed teeth.
#pragma once

#include <QString>

class Clinic;

struct DentalSample {
    QString adult; // 34 years old
    QString child; // 4 years old: the primary view
    QString mixed; // 8 years old: the mixed view
    QString visit; // today's visit of the adult
};

// Seeds the three patients with dental services and charts; the clinic's member must be a
// doctor who may bill.
DentalSample seedDentalSample(Clinic& clinic);
