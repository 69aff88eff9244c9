const TEXTS = {
  zh: {
    updateTitle: "发现新版本",
    updateNow: "立即更新",
    later: "稍后",
    updating: "正在下载并安装\u2026",
    updateFailed: "更新失败，请稍后重试或手动下载安装包。",
  },
  en: {
    updateTitle: "Update available",
    updateNow: "Update now",
    later: "Later",
    updating: "Downloading and installing\u2026",
    updateFailed: "Update failed. Try again or download the installer manually.",
  },
};

export function texts_for(language) {
  return String(language ?? "").toLowerCase().startsWith("zh") ? TEXTS.zh : TEXTS.en;
}

// Decided once, when the script starts.
export const LAUNCHER_TEXTS = texts_for(navigator.language);
