#include "app/upgrade_view.h"

UpgradeView::UpgradeView(QString carried_revision, int return_wait_ms, QObject* parent)
    : QObject(parent), carried_revision(std::move(carried_revision)), return_wait_ms(return_wait_ms)
{
    return_timer.setSingleShot(true);
    connect(&return_timer, &QTimer::timeout, this, &UpgradeView::unit_did_not_come_back);
}

void UpgradeView::unit_identified(const QString& serial)
{
    connected = serial;
    if (current == Stage::restarting) {
        return_timer.stop();
        current = serial == upgraded ? Stage::reading_back : Stage::idle;
    }
    // Another unit, or the one that was waited for in vain: it is back, and the flow tells
    // what it holds.
    if (serial != left_for || left_until_back)
        leave_text(StatusText(), QString());
}

void UpgradeView::came_back_unreadable()
{
    if (current != Stage::restarting)
        return;
    return_timer.stop();
    current = Stage::idle;
}

void UpgradeView::writing_started()
{
    current = Stage::writing;
    unread.clear();
    upgraded = connected;
    protection = StatusText();
    leave_text(StatusText(), QString()); // the click answers what the line said
}

void UpgradeView::download_ended(const DownloadOutcome& outcome)
{
    if (current != Stage::writing)
        return;
    current = Stage::idle;
    // Failures for other reasons (a unit pulled) neither count nor end the row.
    if (port_broke_transfer(outcome.tool_words))
        ++port_failures[upgraded];
    else if (outcome.complete())
        port_failures.remove(upgraded);
    if (outcome.complete()) {
        cut_units.remove(upgraded);
        current = Stage::restarting;
        return_timer.start(return_wait_ms);
    } else if (outcome.cut()) {
        cut_units.insert(upgraded, outcome.end == DownloadEnd::erase_failed
                                       ? StatusTexts::erase_failed()
                                       : StatusTexts::last_upgrade_cut());
    } else {
        leave_text(with_port_advice(StatusTexts::not_written(), upgraded), upgraded);
    }
}

StatusText UpgradeView::with_port_advice(const StatusText& text, const QString& unit) const
{
    if (port_failures.value(unit) < 2)
        return text;
    return StatusTexts::with_port_advice(text);
}

// A unit that was written whole and is offered again as it comes back has come back without
// the carried firmware: its check is as good as failed.
void UpgradeView::offered_again()
{
    if (current != Stage::reading_back)
        return;
    current = Stage::idle;
    leave_text(check_failed(), connected);
}

void UpgradeView::verdict(bool matches)
{
    current = Stage::idle;
    unread.clear();
    if (matches) {
        cut_units.remove(connected);
        leave_text(StatusText(), QString());
    } else {
        leave_text(check_failed(), connected);
    }
}

void UpgradeView::protection_found(const StatusText& text)
{
    protection = text;
}

// A protected flash is told as such: writing it again would change nothing.
StatusText UpgradeView::check_failed()
{
    StatusText text =
        protection.isEmpty() ? StatusTexts::verification_failed(carried_revision) : protection;
    protection = StatusText();
    return text;
}

void UpgradeView::not_read_back()
{
    current = Stage::idle;
    const StatusText text = protection.isEmpty() ? StatusTexts::read_back_failed() : protection;
    protection = StatusText();
    leave_text(text, connected);
    unread = connected;
}

bool UpgradeView::reading_again()
{
    if (unread.isEmpty() || unread != connected)
        return false;
    unread.clear();
    leave_text(StatusText(), QString());
    return true;
}

StatusText UpgradeView::idle_text(bool* notice) const
{
    *notice = current == Stage::restarting;
    if (*notice)
        return StatusTexts::unit_restarts();
    return left;
}

StatusText UpgradeView::unit_text() const
{
    if (cut_units.contains(connected))
        return with_port_advice(cut_units.value(connected), connected);
    if (left_for == connected)
        return left;
    return StatusText();
}

void UpgradeView::leave_text(const StatusText& text, const QString& unit)
{
    left = text;
    left_for = unit;
    left_until_back = false;
}

void UpgradeView::unit_did_not_come_back()
{
    if (current != Stage::restarting)
        return;
    current = Stage::idle;
    leave_text(StatusTexts::unit_not_back(return_wait_ms / 1000), upgraded);
    left_until_back = true;
    emit returnOverdue();
}
