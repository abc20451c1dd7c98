import type { CSSProperties } from "react";
import cityActive from "../assets/glyphs/city-active.png";
import city from "../assets/glyphs/city.png";
import homeActive from "../assets/glyphs/home-active.png";
import home from "../assets/glyphs/home.png";
import notificationsActive from "../assets/glyphs/notifications-active.png";
import notifications from "../assets/glyphs/notifications.png";
import profileActive from "../assets/glyphs/profile-active.png";
import profile from "../assets/glyphs/profile.png";
import settingsActive from "../assets/glyphs/settings-active.png";
import settings from "../assets/glyphs/settings.png";

const GLYPHS = {
  home: [home, homeActive],
  notifications: [notifications, notificationsActive],
  profile: [profile, profileActive],
  city: [city, cityActive],
  settings: [settings, settingsActive],
} as const;

export type GlyphName = keyof typeof GLYPHS;

export function GameGlyph({ name }: { name: GlyphName }) {
  const [idle, active] = GLYPHS[name];
  const style = { "--glyph": `url("${idle}")`, "--glyph-active": `url("${active}")` } as CSSProperties;
  return <span className="game-glyph" aria-hidden="true" style={style} />;
}
