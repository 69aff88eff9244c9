import { describe, expect, it } from "vitest";
import { texts_for } from "../src/texts.js";

describe("texts_for", () => {
  it.each([
    ["zh-TW", "发现新版本"],
    ["ZH", "发现新版本"],
    ["zh-CN", "发现新版本"],
    ["en-US", "Update available"],
    ["de", "Update available"],
    ["", "Update available"],
    [undefined, "Update available"],
  ])("%s", (language, title) => {
    expect(texts_for(language).updateTitle).toBe(title);
  });

  it("uses the single ellipsis character in both busy texts", () => {
    expect(texts_for("zh").updating).toBe("正在下载并安装\u2026");
    expect(texts_for("en").updating).toBe("Downloading and installing\u2026");
  });
});
