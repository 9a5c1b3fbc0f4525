export interface TimedText {
  text: string;
  timestamp: Date;
}

// Pieces between runs of white space; an empty text is one piece and white space
// at either end adds an empty piece there.
export function word_count(text: string): number {
  return text.split(/\s+/).length;
}

export interface HomeStatistics {
  total_words: number;
  avg_wpm: number;
  time_saved_minutes: number;
  day_streak: number;
}

const round_half_up = (value: number) => Math.floor(value + 0.5);

function local_date_key(date: Date): string {
  return `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;
}

export function home_statistics(items: readonly TimedText[]): HomeStatistics {
  const total_words = items.reduce((sum, item) => sum + word_count(item.text), 0);
  return {
    total_words,
    avg_wpm: items.length === 0 ? 0 : round_half_up((total_words / items.length) * 12),
    time_saved_minutes: round_half_up(total_words / 40),
    day_streak: new Set(items.map((item) => local_date_key(item.timestamp))).size,
  };
}

export function time_of_day(date: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(date.getHours())}:${two(date.getMinutes())}`;
}

export function is_same_day(a: Date, b: Date): boolean {
  return local_date_key(a) === local_date_key(b);
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

// Today's entries by their time, this year's by day and time, older ones with the year.
export function entry_when(date: Date, now: Date = new Date()): string {
  if (is_same_day(date, now)) return time_of_day(date);
  const day = `${MONTHS[date.getMonth()]} ${date.getDate()}`;
  if (date.getFullYear() === now.getFullYear()) return `${day}, ${time_of_day(date)}`;
  return `${day}, ${date.getFullYear()}`;
}
