/*
 * Identifies the units on the bus, judges what each needs against the carried firmware and
 * attaches the advice to show for it. Both public functions go through survey_unit, so a unit
 * surveyed alone is judged as in a full survey; only survey_units, which sees the whole listing,
 * fills same_serial_as. Units that could not be opened come last in its result.
 */
#include "cli/unit_survey.h"

#include "base/status_texts.h"
#include "cli/unit_folder.h"
#include "dfu/device_operations.h"

namespace {

StatusText advice_for(UnitNeed need, const DeviceInfo& info, const FW_Info& carried)
{
    switch (need) {
    case UnitNeed::another_product:
        // The catalogue's stand-in name for a byte it does not know would read as a product.
        if (!is_known_type(info.otp.product.type))
            return StatusTexts::untranslated(
                QStringLiteral("Connected to a unit of an unknown product (type byte %1).\n"
                               "This tool upgrades only the %2.")
                    .arg(info.otp.product.rawType)
                    .arg(carried.product.displayName()));
        return StatusTexts::other_product(info.otp.product.shortName(),
                                          carried.product.displayName());
    case UnitNeed::blank_otp:
        return StatusTexts::blank_identity();
    case UnitNeed::cannot_be_opened:
        return StatusTexts::unit_unreadable();
    // Neither case needs a word to the user, so both end in the empty text below.
    case UnitNeed::upgrade:
    case UnitNeed::current:
        break;
    }
    return StatusText();
}

SurveyedUnit survey_unit(const ListedUnit& listed, const FW_Info& carried,
                         const QString& upload_root)
{
    SurveyedUnit unit;
    unit.serial = listed.serial;
    unit.path = listed.path;
    const ProcessResult result =
        identify_device(listed.selector(), unit.info, unit_files(upload_root, listed.selector()));
    // On failure need keeps its initial cannot_be_opened, so advice_for picks the unreadable text
    // and detail adds the tool's error line.
    if (result.exitCode != 0)
        unit.detail = first_error_line(result);
    else
        unit.need = judge_unit(unit.info, carried);
    unit.advice = advice_for(unit.need, unit.info, carried);
    return unit;
}

// The tool names no serial for a unit that it may not open.
SurveyedUnit unopened_unit()
{
    // need stays cannot_be_opened here too, but the advice is about permission, not about an
    // unreadable unit.
    SurveyedUnit unit;
    unit.advice = StatusTexts::no_permission();
    return unit;
}

} // namespace

QList<SurveyedUnit> survey_units(const UnitListing& listing, const FW_Info& carried,
                                 const QString& upload_root)
{
    QList<SurveyedUnit> units;
    for (const ListedUnit& listed : listing.units) {
        units.append(survey_unit(listed, carried, upload_root));
        units.last().same_serial_as = paths_sharing_serial(listing.units, listed);
    }
    // The listing gives only a count of these, so each entry is alike and has no serial or path.
    for (int i = 0; i < listing.unopened; ++i)
        units.append(unopened_unit());
    return units;
}

SurveyedUnit survey_listed_unit(const ListedUnit& listed, const FW_Info& carried,
                                const QString& upload_root)
{
    return survey_unit(listed, carried, upload_root);
}
