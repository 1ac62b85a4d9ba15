// Figures the Dashboard and the Opportunities tab share: an opportunity's
// value, the countdown date, the due-window test and the enabled-people
// count. Pure functions of their arguments and the hierarchy maps (node's test
// runner loads this file with format.js).

// programFunding when above 0, else awardCeiling when above 0, else awardFloor.
function opportunityValue(o) {
  const program = Number((o && o.programFunding) || 0);
  if (program > 0) return program;
  const ceiling = Number((o && o.awardCeiling) || 0);
  if (ceiling > 0) return ceiling;
  return Number((o && o.awardFloor) || 0);
}

function sumKnownFunding(list) {
  return (list || []).reduce((sum, o) => sum + opportunityValue(o), 0);
}

// A missing record counts as enabled only where the caller allows it.
function recordEnabled(record) {
  return Boolean(record) && record.enabled !== false;
}

// A person who is enabled, whose department and college exist and are
// enabled, and whose institution is not disabled (unknown counts as enabled).
function facultyListedEnabled(f, maps) {
  const m = maps || { collegeMap, deptMap, institutionMap };
  if (!f || f.enabled === false) return false;
  const college = m.collegeMap[f.collegeId];
  if (!recordEnabled(m.deptMap[f.departmentId]) || !recordEnabled(college)) return false;
  const institution = m.institutionMap[college.institutionId];
  return !institution || institution.enabled !== false;
}

function enabledFacultyCount(people, maps) {
  return (people || []).filter((f) => facultyListedEnabled(f, maps)).length;
}

// The date the dashboard counts down to: empty when rolling; else the nearest
// of the next action, preliminary and full dates that is today or later; else
// the first present of next action, full and preliminary (maybe past).
function opportunityDashboardDeadline(o) {
  if (!o || o.rolling) return '';
  const upcoming = [o.nextActionDate, o.preliminaryDeadline, o.fullDeadline]
    .map(normalizeOpportunityDateValue)
    .filter((d) => d && days(d) >= 0)
    .sort();
  if (upcoming.length) return upcoming[0];
  for (const d of [o.nextActionDate, o.fullDeadline, o.preliminaryDeadline]) {
    const iso = normalizeOpportunityDateValue(d);
    if (iso) return iso;
  }
  return '';
}

// Days until an open, dated, not rolling opportunity's dashboard deadline
// when that is today or later; else null (it is due in no window).
function opportunityDueDay(o) {
  if (!o || o.rolling || opportunityIsClosed(o)) return null;
  const deadline = opportunityDashboardDeadline(o);
  if (!deadline) return null;
  const d = days(deadline);
  return d >= 0 ? d : null;
}

function opportunityDueWithin(o, window) {
  const d = opportunityDueDay(o);
  return d !== null && d <= Number(window);
}

// The larger of the team and the faculty score.
function opportunityFit(o) {
  return Math.max(Number((o && o.teamScore) || 0), Number((o && o.matchScore) || 0));
}
