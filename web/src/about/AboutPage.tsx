import { ArrowLeft, Blocks, Factory, Map, TrainFront, User } from "lucide-react";
import { Button } from "../controls/Button";

const PRINCIPLES = [
  {
    Icon: Factory,
    title: "Промышленный мир",
    text: "Create лежит в основе производства: заводы, автоматизация и рост городов строятся на механизмах игроков.",
  },
  {
    Icon: TrainFront,
    title: "Живая логистика",
    text: "Железные дороги связывают шахты, заводы, рынки и большие проекты в одну сеть.",
  },
  {
    Icon: Map,
    title: "Мир игроков",
    text: "Города, инфраструктура и экономика растут из решений сообщества, а не из готовых меню.",
  },
];

const TEAM = [
  { name: "Пельван", role: "Разработчик / администратор" },
  { name: "Марин", role: "Разработчик / администратор" },
  { name: "Квел", role: "Разработчик / директор" },
];

/** The static page about the server, its principles and its team. */
export function AboutPage({ onBack }: { onBack: () => void }) {
  return (
    <section className="about-page" aria-labelledby="about-title">
      <div className="about-hero">
        <Button type="button" className="back-button" onClick={onBack}>
          <ArrowLeft className="back-button__icon" aria-hidden="true" /> На главную
        </Button>
        <div className="about-hero__mark" aria-hidden="true">
          <Blocks />
          <span>QM</span>
        </div>
        <p className="eyebrow">ИНДУСТРИАЛЬНЫЙ SURVIVAL · MINECRAFT 1.21.1</p>
        <h1 id="about-title" className="about-hero__title">
          Мир, который
          <br />
          <em className="about-hero__accent">строят игроки</em>
        </h1>
        <p className="about-hero__text">
          QUELMARIN — сервер о промышленности, расстояниях и инфраструктуре. Здесь завод имеет значение, железная дорога
          решает настоящую задачу, а новый город начинается со стройки, а не с меню.
        </p>
        <p className="about-version">
          <span className="about-version__season">СЕЗОН 01</span>
          <span className="rule" aria-hidden="true" />
          <span>NeoForge · Create · Distant Horizons · Iris</span>
        </p>
      </div>
      <div className="about-principles">
        {PRINCIPLES.map(({ Icon, title, text }, index) => (
          <article key={title} className="about-principle">
            <span className="about-principles__number">{String(index + 1).padStart(2, "0")}</span>
            <Icon className="about-principle__icon" aria-hidden="true" />
            <h3 className="about-principle__title">{title}</h3>
            <p className="about-principle__text">{text}</p>
          </article>
        ))}
      </div>
      <div className="team-section">
        <div className="team-section__heading">
          <p className="eyebrow">
            <span className="rule" aria-hidden="true" /> ЛЮДИ ЗА ПРОЕКТОМ
          </p>
          <h2 className="team-section__title">Команда сервера</h2>
          <p className="team-section__text">
            Люди, которые превращают идею промышленного мира в пространство для игроков.
          </p>
        </div>
        <div className="team-grid">
          {TEAM.map(({ name, role }) => (
            <article className="team-card" key={name}>
              <span className="team-card__icon" aria-hidden="true">
                <User />
              </span>
              <h3 className="team-card__name">{name}</h3>
              <p className="team-card__role">{role}</p>
            </article>
          ))}
        </div>
      </div>
      <footer className="about-footer">
        <span>QUELMARIN</span>
        <span>Строй. Соединяй. Развивай.</span>
        <span>2026</span>
      </footer>
    </section>
  );
}
