// Light and dark themes, chosen in the theme menu and kept in local storage.

const THEME_KEY = 'orvanta-theme';

function initTheme() {
  let stored = null;
  try {
    stored = localStorage.getItem(THEME_KEY);
  } catch {
    stored = null;
  }
  applyTheme(stored === 'dark' ? 'dark' : 'light', false);
}

function applyTheme(theme, persist) {
  const t = theme === 'dark' ? 'dark' : 'light';
  const root = document.documentElement;
  root.setAttribute('data-theme', t);
  root.style.colorScheme = t;
  if (persist !== false) {
    try {
      localStorage.setItem(THEME_KEY, t);
    } catch {
      // A browser without storage keeps the theme for this page only.
    }
  }
  const label = t === 'dark' ? 'Dark' : 'Light';
  byId('themeMenuLabel').textContent = label;
  byId('themeMenuIcon').textContent = t === 'dark' ? '◐' : '☀';
  for (const b of document.querySelectorAll('[data-theme-choice]')) {
    b.classList.toggle('active', b.dataset.themeChoice === t);
    b.setAttribute('aria-checked', b.dataset.themeChoice === t ? 'true' : 'false');
  }
  byId('themeMenuBtn').setAttribute('aria-label', 'Theme: ' + label);
}

function setTheme(theme) {
  applyTheme(theme, true);
  closeThemeMenu();
}
