import { describe, expect, it } from "vitest";
import { home_statistics, time_of_day, word_count } from "../../main/logic/statistics";

const at = (iso: string) => new Date(iso);

describe("word_count", () => {
  it.each([
    ["hello world", 2],
    ["", 1],
    ["  ", 2],
    [" leading", 2],
    ["trailing ", 2],
    ["tabs\tand\nnew lines", 4],
    ["one", 1],
  ])("%j counts %i", (text, expected) => {
    expect(word_count(text)).toBe(expected);
  });
});

describe("home_statistics", () => {
  it("is all zero for an empty list", () => {
    expect(home_statistics([])).toEqual({ total_words: 0, avg_wpm: 0, time_saved_minutes: 0, day_streak: 0 });
  });

  it("gives 3 words, 18 WPM and 0m for a two-word and a one-word item", () => {
    const stats = home_statistics([
      { text: "two words", timestamp: at("2025-03-01T10:00:00") },
      { text: "one", timestamp: at("2025-03-01T11:00:00") },
    ]);
    expect(stats).toEqual({ total_words: 3, avg_wpm: 18, time_saved_minutes: 0, day_streak: 1 });
  });

  it("rounds halves up for WPM and time saved", () => {
    const item = (text: string) => ({ text, timestamp: at("2025-03-01T10:00:00") });
    const twenty_words = Array.from({ length: 20 }, (_, i) => `w${i}`).join(" ");
    // 20 / 40 = 0.5 minutes -> 1m
    expect(home_statistics([item(twenty_words)]).time_saved_minutes).toBe(1);
    // 9 words over 8 items x 12 = 13.5 -> 14
    const nine_over_eight = [...Array.from({ length: 7 }, () => item("a")), item("a b")];
    expect(home_statistics(nine_over_eight).avg_wpm).toBe(14);
  });

  it("counts distinct local calendar days for the streak", () => {
    const stats = home_statistics([
      { text: "a", timestamp: at("2025-03-01T00:05:00") },
      { text: "b", timestamp: at("2025-03-01T23:55:00") },
      { text: "c", timestamp: at("2025-03-03T12:00:00") },
      { text: "d", timestamp: at("2024-03-03T12:00:00") },
    ]);
    expect(stats.day_streak).toBe(3);
  });
});

it("writes the time of day with two digits each", () => {
  expect(time_of_day(at("2025-03-01T07:05:00"))).toBe("07:05");
  expect(time_of_day(at("2025-03-01T23:59:00"))).toBe("23:59");
});
