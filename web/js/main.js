// Page start: the script stands at the end of the body, so every element exists.
wireShell();
setUpSearchFields();
hideFailedFavicons();
wireHierarchyPickers();
wireOpportunityControls();
wireTagEditor();
wireDashboard();
wireSignals();
wireSources();
wireFacultyPerson();
wireFundingControls();
wireFundingEditor();
wireFundingComparison();
wireIdeaMatch();
wireFacultyRoster();
initTheme();
startClientState();
